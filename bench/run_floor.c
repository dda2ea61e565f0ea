/* The least a `run` of a one-step workflow can cost on this machine while it
 * keeps the history's format and durability: a program that does only what such
 * a run must do, without any of the engine. It finds the workflow in the store,
 * runs `/bin/sh -c true` with its output captured, writes the history anew with
 * one record in front of the 199 newest kept ones (a temporary file, fsync,
 * rename, fsync of the folder, under the history's lock) and prints a line.
 * cli_bench.sh measures it beside `zivuzove run` and `zsh -c true`.
 * Usage: run_floor <store folder> (a copy: the record it writes is a stand-in). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static const char* mapped(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return NULL;
  *size = (size_t)st.st_size;
  const char* data = *size ? mmap(NULL, *size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : "";
  close(fd);
  return data == MAP_FAILED ? NULL : data;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char path[4096];
  size_t size = 0;
  snprintf(path, sizeof path, "%s/workflows.json", argv[1]);
  const char* store = mapped(path, &size);
  if (!store || !memmem(store, size, "\"Bench True\"", 12)) return 1;

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  char* const child[] = {"/bin/sh", "-c", "true", NULL};
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", &actions, NULL, child, environ) != 0) return 1;
  close(out[1]);
  char buffer[4096];
  struct pollfd wait = {.fd = out[0], .events = POLLIN};
  while (poll(&wait, 1, -1) > 0 && read(out[0], buffer, sizeof buffer) > 0) {
  }
  int status = 0;
  waitpid(pid, &status, 0);

  snprintf(path, sizeof path, "%s/run-history.lock", argv[1]);
  int lock = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) return 1;
  snprintf(path, sizeof path, "%s/run-history.json", argv[1]);
  const char* history = mapped(path, &size);
  if (!history) return 1;
  /* The kept records end where the 200th begins (each starts a line "  {"). */
  size_t kept = size > 2 ? size - 2 : 0;
  const char* at = history;
  for (int records = 0; records < 200 && at; ++records) {
    at = memmem(at + 1, size - (size_t)(at + 1 - history), "\n  {", 4);
    if (records == 199 && at) kept = (size_t)(at - history) - 1; /* before its "," */
  }
  static const char record[] = "[\n  {\n    \"status\" : \"succeeded\",\n    \"workflowName\" : \"Bench True\"\n  }";
  char temporary[4200];
  snprintf(temporary, sizeof temporary, "%s/.run-history.json.tmp-floor", argv[1]);
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  const char* rest = kept > 4 ? history + 4 : "";
  size_t restSize = kept > 4 ? kept - 4 : 0;
  if (write(fd, record, sizeof record - 1) < 0 ||
      (restSize && (write(fd, ",\n  ", 4) < 0 || write(fd, rest, restSize) < 0)) || write(fd, "\n]", 2) < 0 ||
      fsync(fd) != 0 || close(fd) != 0 || rename(temporary, path) != 0)
    return 1;
  int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) fsync(folder);
  printf("Workflow 'Bench True' finished with status succeeded.\n  [ok] True: \n");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
