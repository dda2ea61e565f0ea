// Process entry of the `zivuzove` command.
#include <cstdio>

int main(int, char**) {
  std::puts("ZivuZove CLI (tarnflow) — Headless Workflow Automation Engine");
  return 0;
}
