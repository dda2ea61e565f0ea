// The workflow library's sources live in Models/, Engine/ and Services/; this unit
// only gives the library target a member before any of them is compiled.
namespace zivuzove {}
