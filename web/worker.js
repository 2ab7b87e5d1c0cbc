// The page's worker: the run core in WebAssembly, off the page's thread, so the page answers
// whatever a step costs. Requests are handled one at a time, in order; each gets one reply
// with its id. A frame's pixels are copied out and handed over, not shared. A new run is a
// new worker: a fresh start of the core.
'use strict';

importScripts('tolvessa.js');

const ready = createTolvessa();

const handlers = {
  table: (core, { separator, counts, redux }) => core.table(separator, counts, redux),
  store: (core, { cells, separator, pauseAfter }) => core.storeTable(cells, separator, pauseAfter),
  build: (core) => core.createWorld(),
  pass: (core, { redraw }) => core.pass(redraw),
  key: (core, { name }) => core.press(name),
  save: (core) => core.saveRun(),
  open: (core, { bytes, fileName, pauseAfter }) => core.openRun(bytes, fileName, pauseAfter),
  digest: (core) => ({ digest: core.digest(), census: core.census() }),
};

self.onmessage = async ({ data }) => {
  let core;
  try {
    core = await ready;
  } catch (error) {
    self.postMessage({ id: data.id, startFailed: String(error) });
    return;
  }
  const reply = handlers[data.type](core, data);
  const transfer = [];
  if (reply.pixels) {
    reply.pixels = new Uint8ClampedArray(reply.pixels);
    transfer.push(reply.pixels.buffer);
  }
  self.postMessage({ id: data.id, ...reply }, transfer);
};
