// The Workers' side of the page. The converter Worker loads the converter
// module and converts one file per message from the page, posting back what
// the file operations report; the conversion runs synchronously there, so
// the page stays free. What the conversion writes goes on to a second Worker
// of its own, the output Worker, which makes the result's Blob meanwhile.
//
// Messages from the page: {file: File}.
// Messages to the page, for that file, in this order:
//   {type: 'summary', chunks, sourceSize, fileSize}   a container only, when its table reads
//   {type: 'output', name}                             once the output is created
//   {type: 'range', low, high}, {type: 'position', value} ...
//   {type: 'message', text}                            "Done!" or the first failure
//   {type: 'end', done, name, blob, milliseconds}     blob only when done; with a
//                                                      message when the result could not be kept
// and {type: 'ready'} once, when the module has loaded, or {type: 'broken', text}.
(function () {
  if (typeof WorkerGlobalScope === 'undefined' || !(self instanceof WorkerGlobalScope)) return;
  const OUTPUT_WORKER = 'lzwconv-output';

  // Bytes read from the file at a time; the operations ask for less, front
  // to back.
  const READ_AHEAD = 16 << 20;
  // The output is kept in Blobs of this many bytes: fewer, larger Blobs are
  // made faster.
  const PART_SIZE = 4 << 20;
  // Progress reaches the page at most this often (milliseconds), and always
  // at the end of the range and before a message.
  const PROGRESS_INTERVAL = 50;

  // Reads the file in slices of READ_AHEAD bytes, keeping the last two: a
  // restore reads the chunk table near the end of the file between runs of
  // chunks near its start.
  function slicedReader(file) {
    const reader = new FileReaderSync();
    let windows = [];  // {start, bytes}, the last used first
    return function read(offset, size) {
      let window = windows.find((w) => offset >= w.start && offset + size <= w.start + w.bytes.length);
      if (!window) {
        if (offset >= file.size) return null;
        try {
          const slice = file.slice(offset, offset + Math.max(size, READ_AHEAD));
          window = { start: offset, bytes: new Uint8Array(reader.readAsArrayBuffer(slice)) };
        } catch (error) {
          // The file went away or changed since it was dropped: a short read.
          windows = [];
          return null;
        }
      }
      windows = [window, ...windows.filter((w) => w !== window)].slice(0, 2);
      const at = offset - window.start;
      return window.bytes.subarray(at, Math.min(at + size, window.bytes.length));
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

  // The output Worker: takes the writes of one conversion after another
  // ({create}, {write, offset, bytes}, {finish, keep}) and answers each
  // finish with {blob}: the result, or null when it was not kept or could
  // not be made.
  function runOutputWorker() {
    let output = null;
    let failed = false;
    self.onmessage = (event) => {
      const data = event.data;
      if (data.type === 'create') {
        output = new Output(data.name);
        failed = false;
      } else if (data.type === 'write') {
        try {
          if (!failed) failed = !output.write(data.offset, new Uint8Array(data.bytes));
        } catch (error) {
          failed = true;  // the browser would not keep more
        }
      } else if (data.type === 'finish') {
        let blob = null;
        try {
          if (data.keep && output && !failed) blob = output.blob();
        } catch (error) {
          blob = null;
        }
        output = null;
        self.postMessage({ blob });
      }
    };
  }

  function makeJob(file, outputWorker) {
    let outputName = null;
    let outputSize = 0;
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
        outputName = name;
        outputSize = 0;
        outputWorker.postMessage({ type: 'create', name });
        self.postMessage({ type: 'output', name });
      },
      // The bytes are copied out of the module's memory and handed over.
      write(offset, bytes) {
        if (offset > outputSize) return false;
        outputSize = Math.max(outputSize, offset + bytes.length);
        const copy = bytes.slice().buffer;
        outputWorker.postMessage({ type: 'write', offset, bytes: copy }, [copy]);
        return true;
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
      // The result once the output Worker has made it: {done, name, blob}.
      async finish() {
        flush();
        const result = { type: 'end', done, name: outputName || '' };
        if (outputName === null) return result;
        const answered = new Promise((resolve) => {
          outputWorker.onmessage = (event) => resolve(event.data.blob);
        });
        outputWorker.postMessage({ type: 'finish', keep: done });
        const blob = await answered;
        if (done && blob === null) {
          // The browser would not keep the result: the write failed after all.
          result.done = false;
          result.failure = true;
        } else if (blob !== null) {
          result.blob = blob;
        }
        return result;
      },
    };
  }

  if (self.name === OUTPUT_WORKER) {
    runOutputWorker();
    return;
  }

  const ready = createLzwconvModule();
  ready.then(
    () => self.postMessage({ type: 'ready' }),
    (error) => self.postMessage({ type: 'broken', text: String(error) }));

  const outputWorker = new Worker(self.location.href, { name: OUTPUT_WORKER });
  self.onmessage = async (event) => {
    const module = await ready;
    const file = event.data.file;
    const job = makeJob(file, outputWorker);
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
    const result = await job.finish();
    if (result.failure) result.message = module.ccall('lzwweb_write_failure', 'string', ['string'], [file.name]);
    delete result.failure;
    result.milliseconds = performance.now() - started;
    self.postMessage(result);
  };
})();
