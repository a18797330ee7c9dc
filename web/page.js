// The page: files dropped or picked are converted one after the other by the
// Worker (this same script, run there), each on a line of its own with its
// progress, its one message and, after "Done!", its download.
(function () {
  if (typeof document === 'undefined') return;

  const scriptUrl = document.currentScript.src;
  const queue = [];
  let worker = null;
  let current = null;  // the line of the file being converted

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

  class Line {
    constructor(file) {
      this.file = file;
      this.low = 0;
      this.high = 1;
      this.node = element('li', 'job');
      this.node.dataset.state = 'waiting';
      const names = element('div', 'names');
      names.append(element('span', 'from', file.name));
      this.to = element('span', 'to');
      names.append(this.to);
      this.summary = element('div', 'summary');
      this.gauge = element('progress', 'gauge');
      this.gauge.max = 1;
      this.gauge.value = 0;
      this.outcome = element('div', 'outcome', 'Waiting');
      this.node.append(names, this.summary, this.gauge, this.outcome);
    }
    // As the window's gauge: a range of no length is given a length of one,
    // and positions are kept within the range.
    range(low, high) {
      this.low = low;
      this.high = low < high ? high : low + 1;
      this.gauge.max = this.high - this.low;
    }
    position(value) {
      const clamped = Math.min(Math.max(value, this.low), this.high);
      this.gauge.value = clamped - this.low;
    }
    finish(result) {
      if (result.message) this.outcome.textContent = result.message;
      this.node.dataset.state = result.done ? 'done' : 'failed';
      this.node.dataset.milliseconds = String(Math.round(result.milliseconds));
      this.node.dataset.memory = String(result.memory);
      if (!result.done) return;
      const link = element('a', 'download', `Download ${result.name}`);
      link.href = URL.createObjectURL(result.blob);
      link.download = result.name;
      this.outcome.append(' ', link);
      link.click();
    }
  }

  function onMessage(event) {
    const data = event.data;
    if (data.type === 'ready') {
      document.body.dataset.ready = 'true';
      return;
    }
    if (data.type === 'broken') {
      document.body.dataset.ready = 'false';
      if (current) {
        current.node.dataset.state = 'failed';
        current.outcome.textContent = `The converter stopped: ${data.text}`;
        current = null;
      }
      worker.terminate();
      startWorker();
      next();
      return;
    }
    if (!current) return;
    switch (data.type) {
      case 'summary': current.summary.textContent = describe(data); break;
      case 'output': current.to.textContent = data.name; break;
      case 'range': current.range(data.low, data.high); break;
      case 'position': current.position(data.value); break;
      case 'message': current.outcome.textContent = data.text; break;
      case 'end':
        current.finish(data);
        current = null;
        next();
        break;
    }
  }

  function startWorker() {
    worker = new Worker(scriptUrl);
    worker.onmessage = onMessage;
  }

  function next() {
    if (current || queue.length === 0) return;
    current = queue.shift();
    current.node.dataset.state = 'running';
    current.outcome.textContent = 'Converting';
    worker.postMessage({ file: current.file });
  }

  function add(files) {
    const list = document.getElementById('results');
    for (const file of files) {
      const line = new Line(file);
      list.append(line.node);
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
