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
 *     name their outputs as the program does, and write them as the command
 *     line does: whole or not at all;
 *   - on callbacks (lzwconv_input, lzwconv_output), for memory maps or
 *     anything else that can be read or written at an offset;
 *   - on byte buffers: lzwconv_compress_buffer(), lzwconv_restore_buffer();
 * two checks that write nothing: lzwconv_test*() decodes every chunk,
 * lzwconv_list*() reads the header and the table; streams that cannot seek:
 * a compressor that takes bytes as they come (lzwconv_compressor_*), and a
 * restore that reads a container front to back (lzwconv_restore_stream());
 * and reads of the restored file at any offset (lzwconv_reader_*).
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
  /* The call itself: a NULL where a pointer is needed, a number out of its
   * range, or options of a size this library does not know. */
  LZWCONV_E_INVALID_ARGUMENT = 14,      /* "Invalid argument" */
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
 * Why a call to the system behind a failure failed: the errno value and its
 * text ("No space left on device"). A failure with no such reason (a damaged
 * chunk, a file too short) has 0 and ""; one that is no error of the
 * system's has 0 and a text of the library's ("Not a regular file"). Filled
 * in by a call whose options name one.
 */
typedef struct lzwconv_error {
  int system_error;
  char system_message[128];
} lzwconv_error;

/*
 * Settings of one call. Start from LZWCONV_OPTIONS_INIT, which sets `size`,
 * and set what you need; a NULL options pointer means all defaults.
 * `size` is the size of the struct as the caller was built with it, so that
 * later versions can add fields at its end: a larger size is taken for the
 * fields this version knows, a size smaller than this version's first
 * struct (or 0) is LZWCONV_E_INVALID_ARGUMENT.
 */
typedef struct lzwconv_options {
  size_t size;
  /* Threads that do the work, 0 to 64 (more is LZWCONV_E_INVALID_ARGUMENT);
   * 0 for one per processor that the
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
  /* When not NULL, receives the system's reason for the call's failure (and
   * is cleared on success). */
  lzwconv_error* error;
} lzwconv_options;

#define LZWCONV_OPTIONS_INIT {sizeof(lzwconv_options), 0u, NULL, NULL, 0u, NULL}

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
 * The output is written as the command line writes it: under a temporary
 * name in the output's folder, created anew and never through a link, and
 * renamed over the output's name only once the call has succeeded, with the
 * input's permission bits (without set-id bits), its owner and group where
 * the process may set them, and its times. An existing file (or link) of
 * the output's name is replaced then, unlike the command line, which asks
 * for -f first. After a failure nothing under the output's name has
 * changed, and no temporary is left; the input is never changed.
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
 * Failures: INVALID_ARGUMENT (a NULL summary), CONTAINER_NOT_FOUND,
 * READ_CONTAINER, WRONG_FORMAT, OUT_OF_MEMORY.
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

/* ---- Streams ------------------------------------------------------------
 * For what cannot seek: a pipe, a socket, a generator.
 *
 * A source is read front to back: `read` copies up to `size` bytes into
 * `data` and returns how many, 0 at the end (or on a failure, which then
 * counts as the end). A sink takes bytes front to back: `write` stores all
 * `size` bytes and returns nonzero, or 0 on a failure.
 */
typedef struct lzwconv_source {
  void* context;
  size_t (*read)(void* context, void* data, size_t size);
} lzwconv_source;

typedef struct lzwconv_sink {
  void* context;
  int (*write)(void* context, const void* data, size_t size);
} lzwconv_sink;

/*
 * A compressor takes the source's bytes as they come and writes the very
 * container that lzwconv_compress() writes for the same bytes. It encodes on
 * the calling thread, holding about a megabyte of the source: a chunk is
 * encoded as soon as enough bytes have come to be sure where it ends.
 *
 * lzwconv_compressor_new() writes into `output`, which must take the 14
 * bytes at offset 0 again at the end (it is written front to back
 * otherwise). lzwconv_compressor_new_sink() writes into a sink that cannot
 * seek: the container is put together in an anonymous temporary file (in
 * $TMPDIR, else /tmp; on Windows the system's temporary folder), which
 * nothing else can see and which goes with the compressor, and is written
 * to the sink whole by lzwconv_compressor_finish(); a failure there says
 * so (WRITE_CONTAINER with the system's reason, from a full temporary
 * folder too).
 *
 * After a failure, every later call on the compressor returns it. Free the
 * compressor with lzwconv_compressor_free() in any case. One thread at a time.
 * Failures: INVALID_ARGUMENT, CREATE_CONTAINER (a NULL output, or no
 * temporary file), OUT_OF_MEMORY, SOURCE_TOO_LARGE (4 GiB or more),
 * CONTAINER_TOO_LARGE, WRITE_CONTAINER.
 */
typedef struct lzwconv_compressor lzwconv_compressor;

LZWCONV_API lzwconv_code lzwconv_compressor_new(const lzwconv_output* output,
                                                const lzwconv_options* options,
                                                lzwconv_compressor** compressor);
LZWCONV_API lzwconv_code lzwconv_compressor_new_sink(const lzwconv_sink* sink,
                                                     const lzwconv_options* options,
                                                     lzwconv_compressor** compressor);
LZWCONV_API lzwconv_code lzwconv_compressor_write(lzwconv_compressor* compressor,
                                                  const void* data, size_t size);
/* Ends the source: the rest is encoded, and the table and the final header
 * written. */
LZWCONV_API lzwconv_code lzwconv_compressor_finish(lzwconv_compressor* compressor);
/* The system's reason for the compressor's failure, if it has one. */
LZWCONV_API void lzwconv_compressor_error(const lzwconv_compressor* compressor,
                                          lzwconv_error* error);
/* NULL does nothing. */
LZWCONV_API void lzwconv_compressor_free(lzwconv_compressor* compressor);

/*
 * Restores the container that `source` yields, reading it once, front to
 * back: its header, then its chunks, each decoded into `output` (written
 * front to back) as it comes, then its table, against which the place and
 * the running total of every chunk are checked, as gzip checks its CRC at
 * its end. For every container that the compressor writes the output and
 * the code are those of lzwconv_restore(); after a failure the output holds
 * what was decoded before the table showed it, which may run past what
 * lzwconv_restore() would write. A container whose chunks do not lie back
 * to back from offset 14, each ending where its last code ends (valid, but
 * never written by the compressor), fails with DECOMPRESS: the stream alone
 * cannot tell where such a chunk ends. Progress goes in chunks, against the
 * chunk count of the header.
 * Failures: those of lzwconv_restore(); INVALID_ARGUMENT for a NULL source or
 * read.
 */
LZWCONV_API lzwconv_code lzwconv_restore_stream(const lzwconv_source* source,
                                                const lzwconv_output* output,
                                                const lzwconv_options* options);

/* ---- Random access ------------------------------------------------------
 * A reader reads the file that a container holds at any offset, without
 * restoring it whole: a read decodes only the chunks that it touches, found
 * through the chunk table (and, for a chunk whose code stream names a
 * string of an earlier chunk, which the compressor never writes, the chunks
 * before it, in order). A chunk that cannot be read or decoded to what the
 * table claims fails the reads that touch it (READ_CONTAINER, DECOMPRESS),
 * and only those. A reader keeps up to 16 MiB of decoded chunks for reads
 * that come back to them, and a few bytes per 4096 chunks of the table.
 *
 * lzwconv_reader_open() reads `input`, whose callbacks must stay valid
 * until the reader is closed; lzwconv_reader_open_file() the file at
 * `path`. Both check the header and the whole table first, with the
 * failures of lzwconv_list(). One thread at a time per reader; readers of
 * one container on several threads are independent.
 */
typedef struct lzwconv_reader lzwconv_reader;

LZWCONV_API lzwconv_code lzwconv_reader_open(const lzwconv_input* input,
                                             const lzwconv_options* options,
                                             lzwconv_reader** reader);
LZWCONV_API lzwconv_code lzwconv_reader_open_file(const char* path,
                                                  const lzwconv_options* options,
                                                  lzwconv_reader** reader);
/* The size of the restored file. */
LZWCONV_API uint64_t lzwconv_reader_size(const lzwconv_reader* reader);
/* Copies up to `size` restored bytes from `offset` on into `data` (fewer only
 * at the end; none at or past it), setting `*got` to how many. On a failure
 * `*got` is what was copied before the chunk that failed. */
LZWCONV_API lzwconv_code lzwconv_reader_read_at(lzwconv_reader* reader, uint64_t offset,
                                                void* data, size_t size, size_t* got);
/* The system's reason for the reader's latest failed read, if it has one. */
LZWCONV_API void lzwconv_reader_error(const lzwconv_reader* reader, lzwconv_error* error);
/* NULL does nothing. */
LZWCONV_API void lzwconv_reader_close(lzwconv_reader* reader);

#ifdef __cplusplus
}
#endif

#endif /* LZWCONV_LZWCONV_H */
