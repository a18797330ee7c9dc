// The page: files dropped or picked are converted one after the other by the
// Worker (this same script, run there), each on a line of its own with its
// progress, its one message and, after "Done!", its download. A line can be
// removed, which lets its result go; a running conversion can be cancelled,
// and a waiting file dropped from the queue.
(function () {
  if (typeof document === 'undefined') return;

  const scriptUrl = document.currentScript.src;
  // Chromium starts ten downloads at once without a click on the page, keeps
  // the rest back without a word, and drops the first that the user then
  // asks for; so the page starts at most nine at once by itself, and leaves
  // each one after them to its line's button. "At once" is a run of
  // downloads each started less than DOWNLOAD_RUN_MS after the one before;
  // a click or a key on the page starts a new run.
  const DOWNLOADS_AT_ONCE = 9;
  const DOWNLOAD_RUN_MS = 1000;
  const HELD_BACK = 'The browser holds back this many downloads at once: press Download.';

  const queue = [];  // the waiting lines, in order
  const lines = new Set();  // every line on the page
  let worker = null;
  let current = null;  // the line of the file being converted
  let renewWhenIdle = false;
  let downloadsInRun = 0;
  let lastDownload = -Infinity;

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function count(n, word) {
    return `${n.toLocaleString('en')} ${word}${n === 1 ? '' : 's'}`;
  }

  // What `lzwconv -l` says of a container, in the page's words.
  function describe(summary) {
    const ratio = summary.fileSize > 0 && summary.sourceSize > 0
      ? (summary.sourceSize / summary.fileSize).toFixed(3) : '-';
    return `${count(summary.chunks, 'chunk')}, ${count(summary.sourceSize, 'byte')} held in ` +
      `${count(summary.fileSize, 'byte')}, ratio ${ratio}`;
  }

  // Starts the download of `link` unless it would pass the browser's limit of
  // downloads at once; false when it was held back.
  function startDownload(link) {
    const now = performance.now();
    if (now - lastDownload >= DOWNLOAD_RUN_MS) downloadsInRun = 0;
    if (downloadsInRun >= DOWNLOADS_AT_ONCE) return false;
    downloadsInRun += 1;
    lastDownload = now;
    link.click();
    return true;
  }

  class Line {
    constructor(file) {
      this.file = file;
      this.state = 'waiting';
      this.url = null;
      this.outcomeText = '';
      this.node = element('li', 'job');
      this.node.dataset.state = this.state;
      const names = element('div', 'names');
      names.append(element('span', 'from', file.name));
      this.to = element('span', 'to');
      names.append(this.to);
      this.summary = element('div', 'summary');
      this.gauge = element('progress', 'gauge');
      this.gauge.max = 1;
      this.gauge.value = 0;
      this.gauge.setAttribute('aria-label', file.name);
      this.range(0, 0);
      const foot = element('div', 'foot');
      // What the line is doing, not announced; then its outcome, the one
      // thing about it that a screen reader announces.
      this.status = element('span', 'status', 'Waiting');
      this.outcome = element('span', 'outcome');
      this.outcome.setAttribute('role', 'status');
      this.message = element('span', 'message');
      this.note = element('span', 'note');
      this.outcome.append(this.message, this.note);
      this.link = element('a', 'download');
      this.link.hidden = true;
      this.button = element('button', 'line-button');
      this.button.type = 'button';
      this.button.addEventListener('click', () => (this.state === 'running' ? cancel(this) : remove(this)));
      this.label('Remove');
      foot.append(this.status, this.outcome, this.link, this.button);
      this.node.append(names, this.summary, this.gauge, foot);
    }
    label(text) {
      this.button.textContent = text;
      this.button.setAttribute('aria-label', `${text} ${this.file.name}`);
    }
    setState(state) {
      this.state = state;
      this.node.dataset.state = state;
    }
    get finished() {
      return this.state === 'done' || this.state === 'failed' || this.state === 'cancelled';
    }
    start() {
      this.setState('running');
      this.status.textContent = 'Converting';
      this.label('Cancel');
    }
    // As the window's gauge: a range of no length is given a length of one,
    // and positions are kept within the range.
    range(low, high) {
      this.low = low;
      this.high = low < high ? high : low + 1;
      this.empty = !(low < high);
      this.gauge.max = this.high - this.low;
    }
    position(value) {
      const clamped = Math.min(Math.max(value, this.low), this.high);
      this.gauge.value = clamped - this.low;
    }
    say(text) {
      this.status.textContent = '';
      this.message.textContent = text;
    }
    // The outcome is shown, and announced, once the line has ended: the
    // core's "Done!" comes before the result's Blob is made, which can still
    // fail and give the line another message.
    finish(result) {
      const outcome = result.message || this.outcomeText;
      if (outcome) this.say(outcome);
      this.setState(result.done ? 'done' : 'failed');
      this.label('Remove');
      this.node.dataset.milliseconds = String(Math.round(result.milliseconds));
      this.node.dataset.memory = String(result.memory);
      if (!result.done) return;
      // Work of no length (an empty file's) is all done.
      if (this.empty) this.gauge.value = this.gauge.max;
      this.url = URL.createObjectURL(result.blob);
      this.link.href = this.url;
      this.link.download = result.name;
      this.link.textContent = `Download ${result.name}`;
      this.link.hidden = false;
      if (!startDownload(this.link)) {
        this.node.dataset.heldBack = 'true';
        this.link.classList.add('button');
        this.note.textContent = ` ${HELD_BACK}`;
      }
    }
    cancelled() {
      this.setState('cancelled');
      this.say('Cancelled');
      this.label('Remove');
    }
    // Takes the line off the page and lets its result go.
    release() {
      if (this.url) URL.revokeObjectURL(this.url);
      this.url = null;
      this.link.removeAttribute('href');
      this.node.remove();
      lines.delete(this);
    }
  }

  function updateClear() {
    const clear = document.getElementById('clear');
    if (clear) clear.disabled = ![...lines].some((line) => line.finished);
  }

  // Where the focus goes once `line` is gone: the next line's button, the
  // one before, or the file picker.
  function focusAfter(line) {
    const next = line.node.nextElementSibling || line.node.previousElementSibling;
    const target = next ? next.querySelector('.line-button') : document.getElementById('pick');
    if (target) target.focus();
  }

  function remove(line) {
    if (line.state === 'running') return;
    const waiting = queue.indexOf(line);
    if (waiting >= 0) queue.splice(waiting, 1);
    if (line.node.contains(document.activeElement)) focusAfter(line);
    if (line.finished) renewWhenIdle = true;
    line.release();
    updateClear();
    renewIfIdle();
  }

  function clearFinished() {
    for (const line of [...lines]) {
      if (line.finished) line.release();
    }
    updateClear();
    renewWhenIdle = true;
    renewIfIdle();
  }

  // A result's Blob is let go in the page once its line is removed, but the
  // Workers that made it let go of their own references only when they next
  // collect their garbage, which an idle Worker may never do. So once a line
  // has been removed and no conversion runs, the Worker is ended, which
  // gives that memory back at once, and a new one takes its place.
  function renewIfIdle() {
    if (!renewWhenIdle || current) return;
    renewWhenIdle = false;
    worker.terminate();
    startWorker();
  }

  // The conversion stops where it is: its Worker, and with it the Workers
  // that read its file and kept its output, end; a new one takes the queue.
  function cancel(line) {
    if (line !== current) return;
    worker.terminate();
    current = null;
    line.cancelled();
    startWorker();
    next();
    updateClear();
  }

  function onMessage(event) {
    if (event.target !== worker) return;  // from a Worker that was ended
    const data = event.data;
    if (data.type === 'ready') {
      document.body.dataset.ready = 'true';
      return;
    }
    if (data.type === 'broken') {
      if (current) {
        current.setState('failed');
        current.label('Remove');
        current.say(`The converter stopped: ${data.text}`);
        current = null;
      }
      worker.terminate();
      startWorker();
      next();
      updateClear();
      return;
    }
    if (!current) return;
    switch (data.type) {
      case 'summary': current.summary.textContent = describe(data); break;
      case 'output': current.to.textContent = data.name; break;
      case 'range': current.range(data.low, data.high); break;
      case 'position': current.position(data.value); break;
      case 'message': current.outcomeText = data.text; break;
      case 'end':
        current.finish(data);
        current = null;
        next();
        updateClear();
        renewIfIdle();
        break;
    }
  }

  function startWorker() {
    document.body.dataset.ready = 'false';
    worker = new Worker(scriptUrl);
    worker.onmessage = onMessage;
  }

  function next() {
    if (current || queue.length === 0) return;
    current = queue.shift();
    current.start();
    worker.postMessage({ file: current.file });
  }

  function add(files) {
    const list = document.getElementById('results');
    for (const file of files) {
      const line = new Line(file);
      list.append(line.node);
      lines.add(line);
      queue.push(line);
    }
    next();
  }

  function setUp() {
    const drop = document.getElementById('drop');
    const pick = document.getElementById('pick');
    pick.addEventListener('change', () => {
      add(Array.from(pick.files));
      pick.value = '';
    });
    document.getElementById('clear').addEventListener('click', clearFinished);
    // A click or a key on the page lets the browser start downloads again.
    for (const type of ['pointerdown', 'keydown']) {
      window.addEventListener(type, () => { downloadsInRun = 0; }, true);
    }
    // The whole page takes a drop, so that a file let go beside the zone is
    // converted instead of opened by the browser.
    window.addEventListener('dragover', (event) => {
      event.preventDefault();
      drop.classList.add('over');
    });
    window.addEventListener('dragleave', (event) => {
      if (event.relatedTarget === null) drop.classList.remove('over');
    });
    window.addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('over');
      add(Array.from(event.dataTransfer.files));
    });
    // Kept by the browser, the page loads and converts with its server gone.
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register(new URL('service-worker.js', document.baseURI)).catch(() => {});
    }
    try {
      startWorker();
    } catch (error) {
      // Opened from the disk instead of a server, say.
      document.getElementById('results').append(
        element('li', 'job', `This page must be opened from a web server: ${error}`));
    }
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', setUp);
  } else {
    setUp();
  }
})();
