// Clang's thread-safety analysis (-Wthread-safety): attributes that say which
// mutex guards a member and which lock a function expects, acquires or releases.
// Under clang they expand to the attributes; under any other compiler to nothing.
#pragma once

#if defined(__clang__) && !defined(SWIG)
#define PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(x) __attribute__((x))
#else
#define PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(x)
#endif

// A type that is a lock (a mutex, for instance).
#ifndef CAPABILITY
#define CAPABILITY(x) PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(capability(x))
#endif

// An object that holds a lock from its construction to its destruction.
#ifndef SCOPED_CAPABILITY
#define SCOPED_CAPABILITY PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(scoped_lockable)
#endif

// A member read or written only with the given mutex held.
#ifndef GUARDED_BY
#define GUARDED_BY(x) PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(guarded_by(x))
#endif

// A pointer whose pointee is read or written only with the given mutex held.
#ifndef PT_GUARDED_BY
#define PT_GUARDED_BY(x) PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(pt_guarded_by(x))
#endif

// A function its callers call with the given mutexes held.
#ifndef REQUIRES
#define REQUIRES(...) PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(requires_capability(__VA_ARGS__))
#endif

// A function its callers must not call with the given mutexes held (it takes them).
#ifndef EXCLUDES
#define EXCLUDES(...) PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#endif

// A function that returns with the given mutexes held (or `this`, with no argument).
#ifndef ACQUIRE
#define ACQUIRE(...) PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#endif

// A function that releases the given mutexes (or `this`, with no argument).
#ifndef RELEASE
#define RELEASE(...) PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(release_capability(__VA_ARGS__))
#endif

// A function that holds the mutexes on return when it returns the given value.
#ifndef TRY_ACQUIRE
#define TRY_ACQUIRE(...) PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#endif

// A function that returns a reference to the given mutex.
#ifndef RETURN_CAPABILITY
#define RETURN_CAPABILITY(x) PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(lock_returned(x))
#endif

// A function that checks, at run time, that the mutex is held.
#ifndef ASSERT_CAPABILITY
#define ASSERT_CAPABILITY(x) PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(assert_capability(x))
#endif

// A function the analysis leaves alone; its comment says why.
#ifndef NO_THREAD_SAFETY_ANALYSIS
#define NO_THREAD_SAFETY_ANALYSIS PLATFORM_THREAD_ANNOTATION_ATTRIBUTE(no_thread_safety_analysis)
#endif
