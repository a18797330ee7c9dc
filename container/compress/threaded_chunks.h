// Compression on several threads: segments of the source encoded side by
// side from guessed chunk starts, and joined into the chain of chunks that
// one thread makes where their chunk boundaries meet.
#ifndef LZWCONV_CONTAINER_COMPRESS_THREADED_CHUNKS_H
#define LZWCONV_CONTAINER_COMPRESS_THREADED_CHUNKS_H

#include <cstdint>
#include <memory>

#include "codec/context.h"
#include "container/compress/chunk_producer.h"
#include "container/file_system.h"

namespace lzw {

// The chunks of the same source on `threads` worker threads (2 or more), each
// encoding segments of `segmentLength` source bytes (0 for the default) from
// guessed starts, and the calling thread joining them where their chunk
// boundaries meet the true ones. Where they do not, a worker goes on with the
// true chain while the calling thread takes its chunks, and guessing backs
// off until a guess meets again.
// Where `file` reads at offsets on several threads at once
// (File::ReadsAtOffsetsConcurrently), each chain reads its own bytes by
// position, on its own thread, and no segment is begun at or past `measured`
// (the source's measured size); a read that fails ends that chain's source,
// and the chunk that ends there carries its reason. Otherwise `file` is read
// on the calling thread only, within Next, in exactly the reads that a
// FileSource over it makes (the same sizes in the same order), only earlier.
// Memory stays within a bound set by the thread count and the segment
// length, whatever the source's size. The calling thread encodes with
// `codec`, the workers with contexts of their own. Null when no worker
// thread can be started.
std::unique_ptr<ChunkProducer> StartThreadedChunks(CodecContext& codec, File& file,
                                                   std::uint64_t measured, unsigned threads,
                                                   std::uint32_t segmentLength);

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_COMPRESS_THREADED_CHUNKS_H
