// The JavaScript half of binding.cpp: each call goes to the job that the
// Worker has set on the module (Module.job) for the file being converted.
mergeInto(LibraryManager.library, {
  lzwweb_read: function (offset, data, size) {
    var start = data >>> 0;
    return Module['job'].read(offset, HEAPU8.subarray(start, start + (size >>> 0)));
  },
  lzwweb_create: function (name) {
    Module['job'].create(UTF8ToString(name));
  },
  lzwweb_write: function (offset, data, size) {
    var start = data >>> 0;
    return Module['job'].write(offset, HEAPU8.subarray(start, start + (size >>> 0))) ? 1 : 0;
  },
  lzwweb_progress_range: function (low, high) {
    Module['job'].range(low, high);
  },
  lzwweb_progress_position: function (value) {
    Module['job'].position(value);
  },
  lzwweb_message: function (text) {
    Module['job'].message(UTF8ToString(text));
  },
  lzwweb_summary: function (chunks, sourceSize, fileSize) {
    Module['job'].summary(chunks, sourceSize, fileSize);
  },
});
