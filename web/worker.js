// The Worker's side of the page: it loads the converter module and converts
// one file per message from the page, posting back what the file operations
// report. The conversion runs synchronously here, so the page stays free.
//
// Messages from the page: {file: File}.
// Messages to the page, for that file, in this order:
//   {type: 'summary', chunks, sourceSize, fileSize}   a container only, when its table reads
//   {type: 'output', name}                             once the output is created
//   {type: 'range', low, high}, {type: 'position', value} ...
//   {type: 'message', text}                            "Done!" or the first failure
//   {type: 'end', done, name, blob, milliseconds}     blob only when done
// and {type: 'ready'} once, when the module has loaded, or {type: 'broken', text}.
(function () {
  if (typeof WorkerGlobalScope === 'undefined' || !(self instanceof WorkerGlobalScope)) return;

  // Bytes read from the file at a time; the operations ask for less, front
  // to back.
  const READ_AHEAD = 16 << 20;
  // The output is kept in Blobs of this many bytes: fewer, larger Blobs are
  // made faster.
  const PART_SIZE = 4 << 20;
  // Progress reaches the page at most this often (milliseconds), and always
  // at the end of the range and before a message.
  const PROGRESS_INTERVAL = 50;

  function slicedReader(file) {
    const reader = new FileReaderSync();
    let start = 0;
    let cache = new Uint8Array(0);
    return function read(offset, size) {
      if (offset < start || offset + size > start + cache.length) {
        if (offset >= file.size) return null;
        try {
          const slice = file.slice(offset, offset + Math.max(size, READ_AHEAD));
          cache = new Uint8Array(reader.readAsArrayBuffer(slice));
        } catch (error) {
          // The file went away or changed since it was dropped: a short read.
          cache = new Uint8Array(0);
          return null;
        }
        start = offset;
      }
      const at = offset - start;
      return cache.subarray(at, Math.min(at + size, cache.length));
    };
  }

  // The output: Blobs of PART_SIZE bytes, sealed one after the other, and
  // the part being filled. A write over bytes already sealed (the
  // container's final header) rebuilds only the parts it touches.
  class Output {
    constructor(name) {
      this.name = name;
      this.parts = [];
      this.sealed = 0;
      this.stage = new Uint8Array(PART_SIZE);
      this.staged = 0;
    }
    get size() {
      return this.sealed + this.staged;
    }
    write(offset, bytes) {
      if (offset > this.size) return false;
      let done = 0;
      if (offset < this.sealed) {
        done = Math.min(bytes.length, this.sealed - offset);
        this.patch(offset, bytes.subarray(0, done));
      }
      while (done < bytes.length) {
        const at = offset + done - this.sealed;
        const count = Math.min(bytes.length - done, PART_SIZE - at);
        this.stage.set(bytes.subarray(done, done + count), at);
        done += count;
        this.staged = Math.max(this.staged, at + count);
        if (this.staged === PART_SIZE) this.seal();
      }
      return true;
    }
    seal() {
      if (this.staged === 0) return;
      // A Blob copies the bytes it is made from, so the stage can be reused.
      this.parts.push({ offset: this.sealed, blob: new Blob([this.stage.subarray(0, this.staged)]) });
      this.sealed += this.staged;
      this.staged = 0;
    }
    patch(offset, bytes) {
      const end = offset + bytes.length;
      this.parts = this.parts.map((part) => {
        const partEnd = part.offset + part.blob.size;
        if (partEnd <= offset || part.offset >= end) return part;
        const pieces = [];
        if (part.offset < offset) pieces.push(part.blob.slice(0, offset - part.offset));
        const from = Math.max(offset, part.offset);
        pieces.push(bytes.slice(from - offset, Math.min(end, partEnd) - offset));
        if (partEnd > end) pieces.push(part.blob.slice(end - part.offset));
        return { offset: part.offset, blob: new Blob(pieces) };
      });
    }
    blob() {
      this.seal();
      return new Blob(this.parts.map((part) => part.blob), { type: 'application/octet-stream' });
    }
  }

  function makeJob(file) {
    let output = null;
    let done = false;
    let high = 0;
    let pending = null;
    let lastPost = 0;
    function flush() {
      if (pending === null) return;
      self.postMessage({ type: 'position', value: pending });
      pending = null;
      lastPost = performance.now();
    }
    return {
      read: slicedReader(file),
      create(name) {
        output = new Output(name);
        self.postMessage({ type: 'output', name });
      },
      write(offset, bytes) {
        try {
          return output.write(offset, bytes);
        } catch (error) {
          return false;  // the browser would not keep more
        }
      },
      range(low, newHigh) {
        high = newHigh;
        self.postMessage({ type: 'range', low, high });
      },
      position(value) {
        pending = value;
        if (value >= high || performance.now() - lastPost >= PROGRESS_INTERVAL) flush();
      },
      message(text) {
        flush();
        done = text === 'Done!';
        self.postMessage({ type: 'message', text });
      },
      summary(chunks, sourceSize, fileSize) {
        self.postMessage({ type: 'summary', chunks, sourceSize, fileSize });
      },
      finish() {
        flush();
        const result = { type: 'end', done, name: output ? output.name : '' };
        if (done && output) result.blob = output.blob();
        return result;
      },
    };
  }

  const ready = createLzwconvModule();
  ready.then(
    () => self.postMessage({ type: 'ready' }),
    (error) => self.postMessage({ type: 'broken', text: String(error) }));

  self.onmessage = async (event) => {
    const module = await ready;
    const file = event.data.file;
    const job = makeJob(file);
    module.job = job;
    const started = performance.now();
    try {
      module.ccall('lzwweb_convert', null, ['string', 'number'], [file.name, file.size]);
    } catch (error) {
      // The module cannot go on (it ran out of memory where nothing could
      // catch it); the page starts a new Worker.
      self.postMessage({ type: 'broken', text: String(error) });
      return;
    }
    module.job = null;
    const result = job.finish();
    result.milliseconds = performance.now() - started;
    self.postMessage(result);
  };
})();
