// The Workers' side of the page. The converter Worker loads the converter
// module and converts one file per message from the page, posting back what
// the file operations report; the conversion runs synchronously there, so
// the page stays free. What the conversion writes goes on to a second Worker
// of its own, the output Worker, which makes the result's Blob meanwhile.
//
// Messages from the page: {file: File}. The page cancels a conversion by
// ending this Worker, which ends the two it started.
// Messages to the page, for that file, in this order:
//   {type: 'summary', chunks, sourceSize, fileSize}   a container restored, when its table reads
//   {type: 'output', name}                             once the output is created
//   {type: 'summary', ...}                             a container made, before its "Done!"
//   {type: 'range', low, high}, {type: 'position', value} ...
//   {type: 'message', text}                            "Done!" or the first failure
//   {type: 'end', done, name, blob, milliseconds, memory}  blob only when done; with a
//                                                      message when the result could not be kept
// and {type: 'ready'} once, when the module has loaded, or {type: 'broken', text}.
(function () {
  if (typeof WorkerGlobalScope === 'undefined' || !(self instanceof WorkerGlobalScope)) return;
  const OUTPUT_WORKER = 'lzwconv-output';
  const INPUT_WORKER = 'lzwconv-input';

  // Bytes read from the file at a time; the operations ask for less, front
  // to back.
  const READ_AHEAD = 16 << 20;
  // ... and where an input Worker reads the large slices, for the small reads
  // that it leaves (a header, the chunk table's windows).
  const DIRECT_READ_AHEAD = 1 << 20;
  // Reads of more than this many bytes come from the input Worker's stream,
  // when there is one; smaller ones (a header, a window of the chunk table)
  // are read on the spot.
  const STREAMED_READ = 64 << 10;
  // The input Workers' stream: this many slots of SLOT_SIZE bytes, filled by
  // READERS Workers, each of which owns every READERS-th slot. The browser
  // reads a file no faster than about 300 MB/s into one Worker, and several
  // Workers read at once.
  const READERS = 2;
  const SLOTS = 6;
  const SLOT_SIZE = 8 << 20;
  const FREE = 0;
  const FILLED = 1;
  // How long the converter waits for a slot, or for the input Worker to
  // start, before it reads the file itself.
  const STALL_MS = 5000;
  // The output is kept in Blobs of this many bytes: fewer, larger Blobs are
  // made faster. The converter gathers its writes into parts of this size
  // too, and hands each to the output Worker whole: one message per part,
  // not per write.
  const PART_SIZE = 4 << 20;
  // The output's ring, where memory can be shared: this many slots of
  // PART_SIZE bytes, each an entry of one of these kinds.
  const OUT_SLOTS = 4;
  const CREATE = 1;
  const WRITE = 2;
  const FINISH = 3;
  // Progress reaches the page at most this often (milliseconds), and always
  // at the end of the range and before a message.
  const PROGRESS_INTERVAL = 50;

  // Reads the file in slices of READ_AHEAD bytes, keeping the last two: a
  // restore reads the chunk table near the end of the file between runs of
  // chunks near its start.
  //
  // Each reader fills `target` (a view of the module's memory) from
  // `offset` on and returns how many bytes it put there: fewer at the end of
  // the file, 0 when it cannot be read.
  function slicedReader(file, readAhead = READ_AHEAD) {
    const reader = new FileReaderSync();
    let windows = [];  // {start, bytes}, the last used first
    return function read(offset, target) {
      const size = target.length;
      let window = windows.find((w) => offset >= w.start && offset + size <= w.start + w.bytes.length);
      if (!window) {
        if (offset >= file.size) return 0;
        try {
          const slice = file.slice(offset, offset + Math.max(size, readAhead));
          window = { start: offset, bytes: new Uint8Array(reader.readAsArrayBuffer(slice)) };
        } catch (error) {
          // The file went away or changed since it was dropped: a short read.
          windows = [];
          return 0;
        }
      }
      windows = [window, ...windows.filter((w) => w !== window)].slice(0, 2);
      const at = offset - window.start;
      const bytes = window.bytes.subarray(at, Math.min(at + size, window.bytes.length));
      target.set(bytes);
      return bytes.length;
    };
  }

  // Where a page served cross-origin isolated can share memory, input
  // Workers read the file ahead into a ring of slots shared with the
  // converter, which takes the bytes from there while the next slices are
  // read. The converter asks for a stream from an offset ({seek}); the
  // stream's slices go into the slots in ring order from there, each slot
  // filled by the input Worker that owns it and tagged with the stream's
  // generation, its offset and its length (-1: the read failed), and the
  // converter frees each slot once it has gone past it. Only its owner
  // writes a slot, and only while it is free, so a slice of an earlier
  // stream that lands late takes nothing of a later one's.
  function sharedRing() {
    return {
      states: new Int32Array(new SharedArrayBuffer(4 * SLOTS)),
      meta: new Float64Array(new SharedArrayBuffer(8 * 3 * SLOTS)),
      data: new Uint8Array(new SharedArrayBuffer(SLOT_SIZE * SLOTS)),
    };
  }

  function runInputWorker() {
    const reader = new FileReaderSync();
    let ring = null;
    let own = 0;  // this Worker's slots are those of index own modulo READERS
    let file = null;
    let gen = 0;
    let pos = 0;
    let index = 0;
    let running = false;
    // Lets the messages through between two slices.
    const channel = new MessageChannel();
    const yieldToMessages = () => new Promise((resolve) => {
      channel.port2.onmessage = resolve;
      channel.port1.postMessage(null);
    });
    async function pump() {
      running = true;
      while (file && pos < file.size) {
        if (Atomics.load(ring.states, index) !== FREE) {
          const waited = Atomics.waitAsync(ring.states, index, FILLED, 50);
          if (waited.async) await waited.value;
          await yieldToMessages();
          continue;
        }
        let length = -1;
        try {
          const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(pos, pos + SLOT_SIZE)));
          ring.data.set(bytes, index * SLOT_SIZE);
          length = bytes.length > 0 ? bytes.length : -1;  // the file shrank
        } catch (error) {
          length = -1;  // the converter sees a short read
        }
        ring.meta.set([gen, pos, length], index * 3);
        Atomics.store(ring.states, index, FILLED);
        Atomics.notify(ring.states, index);
        if (length <= 0) break;
        if (length < SLOT_SIZE) break;  // the end of the file
        pos += READERS * SLOT_SIZE;
        index = (index + READERS) % SLOTS;
        await yieldToMessages();
      }
      running = false;
    }
    self.postMessage({ type: 'started' });
    self.onmessage = (event) => {
      const data = event.data;
      if (data.ring) ({ ring, own } = data);
      if (data.type === 'seek') {
        // The first slice of the stream that goes into a slot of this one's.
        const first = (((own - data.slot) % READERS) + READERS) % READERS;
        ({ file, gen } = data);
        pos = data.offset + first * SLOT_SIZE;
        index = (data.slot + first) % SLOTS;
        if (!running) pump();
      } else if (data.type === 'stop') {
        file = null;
      }
    };
  }

  // The converter's side of the stream, falling back on `direct` for the
  // reads it does not take, and for all of them once the input Workers have
  // left a slot unfilled for STALL_MS. Generations count on over the files,
  // so that no slot of an earlier file passes for one of this file's.
  function streamedReader(file, inputWorkers, ring, direct) {
    let gen = ring.generation;
    let stalled = false;
    let cursor = 0;  // the ring slot holding `streamAt`
    let streamAt = -1;  // the first byte still in the ring; -1: no stream
    function seek(offset) {
      gen = ++ring.generation;
      for (let i = 0; i < SLOTS; ++i) Atomics.store(ring.states, i, FREE);
      streamAt = offset;
      for (const input of inputWorkers) input.postMessage({ type: 'seek', file, gen, offset, slot: cursor });
    }
    // The slot at `cursor` once it holds this stream's bytes; null if the
    // input Worker does not fill it.
    function current() {
      const given = performance.now() + STALL_MS;
      for (;;) {
        if (Atomics.load(ring.states, cursor) === FILLED) {
          if (ring.meta[cursor * 3] === gen) {
            return { start: ring.meta[cursor * 3 + 1], length: ring.meta[cursor * 3 + 2] };
          }
          Atomics.store(ring.states, cursor, FREE);  // an earlier stream's
          Atomics.notify(ring.states, cursor);
        }
        if (performance.now() > given) return null;
        Atomics.wait(ring.states, cursor, FREE, 100);
      }
    }
    function advance(slot) {
      Atomics.store(ring.states, cursor, FREE);
      Atomics.notify(ring.states, cursor);
      cursor = (cursor + 1) % SLOTS;
      streamAt = slot.start + slot.length;
    }
    const read = function (offset, target) {
      if (offset >= file.size) return 0;
      if (target.length <= STREAMED_READ || stalled) return direct(offset, target);
      if (streamAt < 0 || offset < streamAt || offset >= streamAt + SLOTS * SLOT_SIZE) seek(offset);
      const out = target.subarray(0, Math.min(target.length, file.size - offset));
      let filled = 0;
      while (filled < out.length) {
        const slot = current();
        if (slot === null) {
          stalled = true;
          read.stop();
          return read(offset, target);
        }
        if (slot.length <= 0) return filled;
        const at = offset + filled;
        if (at >= slot.start + slot.length) {
          advance(slot);
          continue;
        }
        const from = at - slot.start;
        const count = Math.min(out.length - filled, slot.length - from);
        out.set(ring.data.subarray(cursor * SLOT_SIZE + from, cursor * SLOT_SIZE + from + count), filled);
        filled += count;
      }
      return filled;
    };
    read.stop = () => {
      for (const input of inputWorkers) input.postMessage({ type: 'stop' });
    };
    // The stream starts at once: both operations read from the start.
    seek(0);
    return read;
  }

  // The output: Blobs of PART_SIZE bytes, sealed one after the other, and
  // the part being filled. A write over bytes already sealed (the
  // container's final header) rebuilds only the parts it touches.
  class Output {
    constructor() {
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
      if (offset === this.sealed && this.staged === 0 && bytes.length === PART_SIZE) {
        // A whole part where the next one begins: its Blob is made from it.
        this.parts.push({ offset, blob: new Blob([bytes]) });
        this.sealed += PART_SIZE;
        return true;
      }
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

  // The output Worker: takes the entries of one conversion after another
  // (create, write at an offset, finish) and answers each finish with
  // {blob}: the result, or null when it was not kept or could not be made.
  // They come as messages ({type, offset, bytes, keep}) or, once it has been
  // given a ring ({ring}, answered with {type: 'started'}), through that.
  function runOutputWorker() {
    let output = null;
    let failed = false;
    function take(kind, offset, bytes, keep) {
      if (kind === CREATE) {
        output = new Output();
        failed = false;
      } else if (kind === WRITE) {
        try {
          if (!failed) failed = !output.write(offset, bytes);
        } catch (error) {
          failed = true;  // the browser would not keep more
        }
      } else if (kind === FINISH) {
        let blob = null;
        try {
          if (keep && output && !failed) blob = output.blob();
        } catch (error) {
          blob = null;
        }
        output = null;
        self.postMessage({ blob });
      }
    }
    // The ring's entries in order: each slot's bytes are copied out (into
    // memory of this Worker's own, which a Blob can be made from) and the
    // slot given back before the entry is taken.
    async function drain(ring) {
      for (let cursor = 0; ; cursor = (cursor + 1) % OUT_SLOTS) {
        while (Atomics.load(ring.states, cursor) !== FILLED) {
          const waited = Atomics.waitAsync(ring.states, cursor, FREE);
          if (waited.async) await waited.value;
        }
        const [kind, offset, length, keep] = ring.meta.subarray(cursor * 4, cursor * 4 + 4);
        const bytes = kind === WRITE ? ring.data.slice(cursor * PART_SIZE, cursor * PART_SIZE + length) : null;
        Atomics.store(ring.states, cursor, FREE);
        Atomics.notify(ring.states, cursor);
        take(kind, offset, bytes, keep);
      }
    }
    const kinds = { create: CREATE, write: WRITE, finish: FINISH };
    self.onmessage = (event) => {
      const data = event.data;
      if (data.ring) {
        self.postMessage({ type: 'started' });
        drain(data.ring);
        return;
      }
      take(kinds[data.type], data.offset, data.bytes && new Uint8Array(data.bytes), data.keep);
    };
  }

  // The converter's side of the output: create(), write(offset, bytes) and
  // finish(keep), which gives the result's Blob, or null. Writes are
  // gathered into parts of PART_SIZE bytes; a write anywhere but right after
  // the part being gathered (the container's final header) hands that part
  // over first. `answer` is the output Worker's next answer to a finish.
  //
  // Where memory can be shared, the parts are gathered in the slots of a
  // ring that the output Worker empties, so that the converter copies into
  // memory it has used before; otherwise each part is a buffer of its own,
  // handed over in a message, and the converter's copy lands in new memory,
  // which costs it about as much again as the copy itself.
  function outputChannel(outputWorker, ring, answer) {
    let stageAt = 0;
    let staged = 0;
    let slot = -1;  // the ring's slot being gathered into; -1: none
    let cursor = 0;
    let stage = null;
    function acquire() {
      while (Atomics.load(ring.states, cursor) !== FREE) Atomics.wait(ring.states, cursor, FILLED, 100);
      slot = cursor;
      cursor = (cursor + 1) % OUT_SLOTS;
    }
    function publish(kind, offset, length, keep) {
      ring.meta.set([kind, offset, length, keep ? 1 : 0], slot * 4);
      Atomics.store(ring.states, slot, FILLED);
      Atomics.notify(ring.states, slot);
      slot = -1;
    }
    function handOver() {
      if (staged === 0) return;
      if (ring) {
        publish(WRITE, stageAt, staged, false);
      } else {
        const part = staged === PART_SIZE ? stage : stage.slice(0, staged);
        outputWorker.postMessage({ type: 'write', offset: stageAt, bytes: part.buffer }, [part.buffer]);
        if (staged === PART_SIZE) stage = null;
      }
      stageAt += staged;
      staged = 0;
    }
    function control(kind, keep) {
      if (ring) {
        acquire();
        publish(kind, 0, 0, keep);
      } else {
        outputWorker.postMessage({ type: kind === CREATE ? 'create' : 'finish', keep });
      }
    }
    return {
      create() {
        stageAt = 0;
        staged = 0;
        control(CREATE, false);
      },
      write(offset, bytes) {
        if (offset !== stageAt + staged) handOver();
        if (staged === 0) stageAt = offset;
        for (let done = 0; done < bytes.length;) {
          let target;
          if (ring) {
            if (slot < 0) acquire();
            target = ring.data.subarray(slot * PART_SIZE, (slot + 1) * PART_SIZE);
          } else {
            if (stage === null) stage = new Uint8Array(PART_SIZE);
            target = stage;
          }
          const count = Math.min(bytes.length - done, PART_SIZE - staged);
          target.set(bytes.subarray(done, done + count), staged);
          staged += count;
          done += count;
          if (staged === PART_SIZE) handOver();
        }
      },
      finish(keep) {
        handOver();
        const answered = answer();
        control(FINISH, keep);
        return answered;
      },
    };
  }

  function makeJob(file, output, read) {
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
      read,
      create(name) {
        outputName = name;
        outputSize = 0;
        output.create();
        self.postMessage({ type: 'output', name });
      },
      // The bytes are copied out of the module's memory.
      write(offset, bytes) {
        if (offset > outputSize) return false;
        outputSize = Math.max(outputSize, offset + bytes.length);
        output.write(offset, bytes);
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
        const blob = await output.finish(done);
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
  if (self.name === INPUT_WORKER) {
    runInputWorker();
    return;
  }

  const ready = createLzwconvModule();
  ready.then(
    () => self.postMessage({ type: 'ready' }),
    (error) => self.postMessage({ type: 'broken', text: String(error) }));

  const outputWorker = new Worker(self.location.href, { name: OUTPUT_WORKER });
  const shared = self.crossOriginIsolated && typeof Atomics.waitAsync === 'function';
  const inputWorkers = [];
  let ring = null;
  if (shared) {
    ring = sharedRing();
    ring.generation = 0;
    for (let own = 0; own < READERS; ++own) {
      const input = new Worker(self.location.href, { name: INPUT_WORKER });
      input.postMessage({ type: 'ring', ring, own });
      inputWorkers.push(input);
    }
  }
  // The output Worker's answers: that it has started on its ring, and the
  // results, one per finish, in order.
  let outputStartedNow = null;
  const results = [];
  outputWorker.onmessage = (event) => {
    if (event.data.type === 'started') outputStartedNow(true);
    else results.shift()(event.data.blob);
  };
  const answer = () => new Promise((resolve) => results.push(resolve));
  const outputRing = shared ? {
    states: new Int32Array(new SharedArrayBuffer(4 * OUT_SLOTS)),
    meta: new Float64Array(new SharedArrayBuffer(8 * 4 * OUT_SLOTS)),
    data: new Uint8Array(new SharedArrayBuffer(PART_SIZE * OUT_SLOTS)),
  } : null;
  // As with the input Worker: the ring is used once the output Worker has
  // started on it.
  const outputStarted = !shared ? Promise.resolve(false) : new Promise((resolve) => {
    outputStartedNow = resolve;
    outputWorker.postMessage({ ring: outputRing });
    setTimeout(() => resolve(false), STALL_MS);
  });
  let output = null;
  // The converter blocks while it waits for a slot, so it uses the input
  // Workers only once they have started (which may need this thread).
  const inputStarted = inputWorkers.length === 0 ? Promise.resolve(false) : Promise.race([
    Promise.all(inputWorkers.map((input) => new Promise((resolve) => { input.onmessage = resolve; })))
      .then(() => true),
    new Promise((resolve) => setTimeout(() => resolve(false), STALL_MS)),
  ]);
  self.onmessage = async (event) => {
    const module = await ready;
    const file = event.data.file;
    const read = (await inputStarted)
      ? streamedReader(file, inputWorkers, ring, slicedReader(file, DIRECT_READ_AHEAD))
      : slicedReader(file);
    if (output === null) output = outputChannel(outputWorker, (await outputStarted) ? outputRing : null, answer);
    const job = makeJob(file, output, read);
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
    if (read.stop) read.stop();
    const result = await job.finish();
    if (result.failure) result.message = module.ccall('lzwweb_write_failure', 'string', ['string'], [file.name]);
    delete result.failure;
    result.milliseconds = performance.now() - started;
    result.memory = module.HEAPU8.length;
    self.postMessage(result);
  };
})();
