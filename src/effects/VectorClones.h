#pragma once
// SV_VECTOR_CLONES: an avx2 and a plain build of a sample loop, one chosen by the
// loader. Not under ThreadSanitizer: the loader runs the chooser before the
// sanitizer is set up, and the sanitizer's hooks in it crash the process.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SV_NO_VECTOR_CLONES
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define SV_NO_VECTOR_CLONES
#endif

#if defined(SV_NO_VECTOR_CLONES)
#define SV_VECTOR_CLONES
#else
#define SV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
