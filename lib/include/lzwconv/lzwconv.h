/*
 * lzwconv.h: read and write chunked LZW containers (".LZW" files that begin
 * with the two bytes "RS").
 *
 * A container holds one source file, compressed in chunks of at most 929
 * bytes, each an LZW code stream of 9- to 12-bit codes with a dictionary of
 * its own, followed by a table of where each chunk lies and how many source
 * bytes are covered once it is decoded. Sizes, offsets and totals are 32-bit:
 * a source of 4 GiB or more cannot be stored.
 *
 * Every call here is the same code path as the lzwconv command line and the
 * converter window: the same files are written, the same bytes, and a call
 * ends with the same outcome, given as a code (lzwconv_code) whose text,
 * from lzwconv_message(), is the message the program shows ("Done!", "Wrong
 * file format", "LZW decompress error", ...).
 *
 * Three forms of each operation:
 *   - on files, by path: lzwconv_compress_file() and lzwconv_restore_file()
 *     name their outputs as the program does;
 *   - on callbacks (lzwconv_input, lzwconv_output), for streams, memory
 *     maps or anything else that can be read or written at an offset;
 *   - on byte buffers: lzwconv_compress_buffer(), lzwconv_restore_buffer().
 * and two checks that write nothing: lzwconv_test*() decodes every chunk,
 * lzwconv_list*() reads the header and the table.
 *
 * Thread safety: the calls keep no state between them, and each runs on the
 * calling thread's own codec state, so different threads may run calls at
 * the same time. Within one thread the calls do not nest: a callback must not
 * call back into this library. Callbacks are made on the calling thread only,
 * even when a call works on several threads.
 *
 * Memory: bounded by the work in hand (a chunk table of a few bytes per chunk,
 * at most a few MiB per working thread), never by what a container's header
 * claims. Only the buffer forms hold a whole output in memory, and they take
 * a limit for it (lzwconv_options.max_output_size).
 *
 * The library never prints, and never calls exit() or abort() on bad input.
 */
#ifndef LZWCONV_LZWCONV_H
#define LZWCONV_LZWCONV_H

#include <stddef.h>
#include <stdint.h>

#include "lzwconv/version.h"

#if defined(LZWCONV_STATIC)
#define LZWCONV_API
#elif defined(_WIN32)
#if defined(LZWCONV_BUILDING)
#define LZWCONV_API __declspec(dllexport)
#else
#define LZWCONV_API __declspec(dllimport)
#endif
#else
#define LZWCONV_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The outcome of a call. LZWCONV_OK is "Done!"; every other code is one
 * failure, and the first one met ends the call. The numbers stay as they are
 * from one version to the next; new codes may be added.
 */
typedef enum lzwconv_code {
  LZWCONV_OK = 0,                       /* "Done!" */
  LZWCONV_E_OUT_OF_MEMORY = 1,          /* "Out of memory" */
  /* Compression. */
  LZWCONV_E_SOURCE_NOT_FOUND = 2,       /* "Source file not found" */
  LZWCONV_E_CREATE_CONTAINER = 3,       /* "Error creating LZW file" */
  LZWCONV_E_WRITE_CONTAINER = 4,        /* "Error writing LZW file" */
  LZWCONV_E_READ_SOURCE = 5,            /* "Source file read error" */
  LZWCONV_E_SOURCE_TOO_LARGE = 6,       /* "Source file too large" */
  LZWCONV_E_CONTAINER_TOO_LARGE = 7,    /* "LZW file too large" */
  /* Restoration, checking and listing. */
  LZWCONV_E_CONTAINER_NOT_FOUND = 8,    /* "LZW file not found" */
  LZWCONV_E_READ_CONTAINER = 9,         /* "LZW file read error" */
  LZWCONV_E_WRONG_FORMAT = 10,          /* "Wrong file format" */
  LZWCONV_E_CREATE_DESTINATION = 11,    /* "Error creating destination file" */
  LZWCONV_E_WRITE_DESTINATION = 12,     /* "Error writing destination file" */
  LZWCONV_E_DECOMPRESS = 13,            /* "LZW decompress error" */
  /* Not returned by this version: a failure that it has no code for. */
  LZWCONV_E_OTHER = 99                  /* "Unknown error" */
} lzwconv_code;

/*
 * The message of `code`, as the program shows it: "Done!" for LZWCONV_OK.
 * Static text, never NULL; "Unknown error" for LZWCONV_E_OTHER and for
 * a number that is no code.
 */
LZWCONV_API const char* lzwconv_message(lzwconv_code code);

/* The library's version, LZWCONV_VERSION_STRING of the build it came from. */
LZWCONV_API const char* lzwconv_version(void);

/*
 * Progress: called after each chunk with the work done so far and the whole
 * of it. For a compression both are source bytes; for a restore or a check,
 * chunks (a failing chunk is counted too). Once, before the first chunk, it
 * is called with position 0 and the whole; `total` may be 0.
 */
typedef void (*lzwconv_progress_fn)(void* context, uint64_t position, uint64_t total);

/*
 * Settings of one call. Zero-initialise it (or use LZWCONV_OPTIONS_INIT) and
 * set what you need; a NULL options pointer means all defaults.
 */
typedef struct lzwconv_options {
  /* Threads that do the work, at most 64; 0 for one per processor that the
   * process may run on (its CPU affinity and its control group's quota, as
   * nproc counts them), but no more than the input has work for (a compression one per 2 MiB
   * of source, a restore one per 1024 chunks). Any count gives the same
   * output, to the byte, the same progress and the same outcome as one
   * thread. */
  unsigned threads;
  lzwconv_progress_fn progress; /* NULL for none */
  void* progress_context;
  /* Buffer forms only: the largest output, in bytes, that may be produced;
   * 0 for no limit but the format's (4 GiB). Past it, the call fails as a
   * full disk does ("Error writing LZW file" or "Error writing destination
   * file"). A container can restore to some hundreds of times its size:
   * set a limit for containers from elsewhere. */
  uint64_t max_output_size;
} lzwconv_options;

#define LZWCONV_OPTIONS_INIT {0u, NULL, NULL, 0u}

/*
 * Callbacks through which the library reads its input. `read` copies up to
 * `size` bytes from `offset` of the input into `data` and returns how many
 * it copied: fewer only at the end of the input or on a failure (which the
 * call then reports as a short read). `size` is the input's length in bytes;
 * the library never reads past it.
 *
 * A compression reads the input once, front to back. A restore reads the
 * header, then the table at the end, then the chunks, each at its offset.
 */
typedef struct lzwconv_input {
  void* context;
  size_t (*read)(void* context, uint64_t offset, void* data, size_t size);
  uint64_t size;
} lzwconv_input;

/*
 * Callbacks through which the library writes its output. `write` stores all
 * `size` bytes at `offset` and returns nonzero, or returns 0 on a failure,
 * which ends the call with the output's write failure. A restore writes
 * front to back. A compression writes front to back and then, once, the 14
 * bytes at offset 0 again (the final header over the provisional one).
 * A NULL `write` discards the output.
 */
typedef struct lzwconv_output {
  void* context;
  int (*write)(void* context, uint64_t offset, const void* data, size_t size);
} lzwconv_output;

/* ---- Files --------------------------------------------------------------
 * `path` is 8-bit text handed to the system as it is; NULL counts as "".
 * The output is created next to the input, or truncated and overwritten if
 * it exists (unlike the command line, which asks for -f first). On a failure
 * an output that was already being written stays with what was written until
 * then; the input is never changed.
 */

/*
 * Compresses the file at `path` into `path` + ".LZW" (report.txt gives
 * report.txt.LZW).
 * Failures: SOURCE_NOT_FOUND (missing, unreadable, or not a regular file),
 * SOURCE_TOO_LARGE (4 GiB or more; nothing is created), CREATE_CONTAINER (also
 * when the container's name leads back to the source), OUT_OF_MEMORY,
 * WRITE_CONTAINER, READ_SOURCE (the source ended before its measured size),
 * CONTAINER_TOO_LARGE.
 */
LZWCONV_API lzwconv_code lzwconv_compress_file(const char* path, const lzwconv_options* options);

/*
 * Restores the container at `path` into `path` up to its last "."
 * (report.txt.LZW gives report.txt, archive.lzw gives archive). The name
 * decides only the output's name: any container is restored, whatever its
 * name.
 * Failures: CONTAINER_NOT_FOUND, READ_CONTAINER (a short header, a table or
 * chunk not wholly within the file, a compression that never finished),
 * WRONG_FORMAT (not "RS"), OUT_OF_MEMORY (also a chunk of length 0),
 * CREATE_DESTINATION (also a path without ".", or an output that is the
 * container itself), DECOMPRESS (a chunk decodes to another length than the
 * table says), WRITE_DESTINATION.
 */
LZWCONV_API lzwconv_code lzwconv_restore_file(const char* path, const lzwconv_options* options);

/* Like lzwconv_restore_file(), but writes nothing: the container is decoded
 * and checked chunk by chunk. */
LZWCONV_API lzwconv_code lzwconv_test_file(const char* path, const lzwconv_options* options);

/* What the header and the table of a container say. */
typedef struct lzwconv_summary {
  uint32_t chunk_count;
  uint32_t source_size;  /* as the header records it */
  uint64_t container_size;
} lzwconv_summary;

/*
 * Reads the header of the container at `path`, and checks that its table
 * lies wholly within the file, into `*summary` (left unchanged on a failure).
 * Failures: CONTAINER_NOT_FOUND, READ_CONTAINER, WRONG_FORMAT, OUT_OF_MEMORY.
 */
LZWCONV_API lzwconv_code lzwconv_list_file(const char* path, lzwconv_summary* summary);

/* ---- Callbacks ----------------------------------------------------------
 * Like the file forms, with `input` in place of the file read and `output`
 * in place of the file written. The failures are the file forms' own: a
 * NULL `input` or input `read` is the input that cannot be opened
 * (SOURCE_NOT_FOUND, CONTAINER_NOT_FOUND), a NULL `output` the output that
 * cannot be created (CREATE_CONTAINER, CREATE_DESTINATION).
 */
LZWCONV_API lzwconv_code lzwconv_compress(const lzwconv_input* input, const lzwconv_output* output,
                                          const lzwconv_options* options);
LZWCONV_API lzwconv_code lzwconv_restore(const lzwconv_input* input, const lzwconv_output* output,
                                         const lzwconv_options* options);
LZWCONV_API lzwconv_code lzwconv_test(const lzwconv_input* input, const lzwconv_options* options);
LZWCONV_API lzwconv_code lzwconv_list(const lzwconv_input* input, lzwconv_summary* summary);

/* ---- Buffers ------------------------------------------------------------
 * The input is `size` bytes at `data` (NULL with size 0 is the empty input;
 * NULL with any other size is the input that cannot be opened). On success
 * `*output` is a new buffer of `*output_size` bytes, to be released with
 * lzwconv_free() (it may be NULL when the size is 0); on a failure both are
 * set to NULL and 0 and nothing is left to release. NULL `output` or
 * `output_size` is the output that cannot be created.
 */
LZWCONV_API lzwconv_code lzwconv_compress_buffer(const void* data, size_t size, void** output,
                                                 size_t* output_size,
                                                 const lzwconv_options* options);
LZWCONV_API lzwconv_code lzwconv_restore_buffer(const void* data, size_t size, void** output,
                                                size_t* output_size,
                                                const lzwconv_options* options);
/* Releases a buffer from lzwconv_compress_buffer() or
 * lzwconv_restore_buffer(); NULL does nothing. */
LZWCONV_API void lzwconv_free(void* buffer);

#ifdef __cplusplus
}
#endif

#endif /* LZWCONV_LZWCONV_H */
