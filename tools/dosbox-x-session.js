#!/usr/bin/env node
// The DOSBox-X engine of tools/dosbox-run: runs one prepared session under
// DOSBox-X (the npm package `emulators`, DOSBox-X compiled to WebAssembly).
//
//   node tools/dosbox-x-session.js SESSION_DIRECTORY
//
// The directory holds session.json, written by dosbox-run:
//   config   DOSBox configuration text, [autoexec] included
//   files    names of the files in the directory that go onto C:
//   marker   the line the last command prints: the run has finished
//   timeout  seconds until the run counts as hung
//   keys     key steps, in order (see dosbox-run --help)
// Every file on C: at the end (status files and the printer port's file
// included) is written back into the directory. What DOS wrote to standard
// output (the engine reports every DOS write there, also when it goes to a
// file, a device or NUL), in order, goes to screen.out as bytes; the engine
// drops bytes above 7Fh, and from a 00h byte on the rest of the line.
//
// Exit status: 0 finished, 3 timed out, 4 the engine broke down (an error
// out of its JavaScript), 6 the engine ended by itself before the commands
// had run (its own exit, as at a fatal error of the emulated machine), 5 the
// package is not installed, 2 for a bad session file. An engine error's
// message names the engine's functions it came through (from the package's
// dist/wdosbox-x.js.symbols); DOSBOX_X_STACK=FILE writes its whole stack
// there, named.
'use strict';

const fs = require('fs');
const path = require('path');

const FINISHED = 0;
const TIMED_OUT = 3;
const ENGINE_FAILED = 4;
const NOT_INSTALLED = 5;
const ENGINE_ENDED = 6;
const BAD_SESSION = 2;

// Key codes of the engine's keyboard events (GLFW's numbering).
const KEY_CODES = {
  enter: 257, escape: 256, backspace: 259, tab: 258, space: 32,
  ctrl: 341, shift: 340, alt: 342, pause: 284, break: 284,
};
for (let c = 48; c <= 57; ++c) KEY_CODES[String.fromCharCode(c)] = c;        // 0-9
for (let c = 65; c <= 90; ++c) KEY_CODES[String.fromCharCode(c + 32)] = c;   // a-z
Object.assign(KEY_CODES, {'-': 45, '.': 46, ',': 44, '/': 47, ';': 59, '=': 61});

const OUTPUT_CAP = 4 * 1024 * 1024;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function fail(status, message) {
  process.stderr.write(`dosbox-x: ${message}\n`);
  process.exit(status);
}

// An engine error's stack reaches far into the engine: keep enough frames
// to see which emulated call it broke down in.
Error.stackTraceLimit = 64;

// The stack with the engine's wasm functions named, and the names of its
// first frames.
function namedStack(whole) {
  let names = new Map();
  try {
    const symbols = path.join(__dirname, 'node_modules', 'emulators', 'dist', 'wdosbox-x.js.symbols');
    for (const line of fs.readFileSync(symbols, 'latin1').split('\n')) {
      const colon = line.indexOf(':');
      if (colon > 0) names.set(line.slice(0, colon), line.slice(colon + 1).replace(/\(.*$/, ''));
    }
  } catch (error) {
    names = new Map();
  }
  const frames = [];
  const stack = whole.replace(/wasm-function\[(\d+)\]/g, (all, number) => {
    const name = names.get(number) || all;
    frames.push(name);
    return name;
  });
  return {stack, frames};
}

function keyCode(name) {
  const code = KEY_CODES[name.toLowerCase()];
  if (code === undefined)
    fail(BAD_SESSION, `no key named ${JSON.stringify(name)}`);
  return code;
}

// The engine hands DOS's output to JavaScript as UTF-8 text; read as one
// character a byte instead, it comes back byte for byte (everything else it
// decodes is ASCII).
class ByteDecoder {
  decode(bytes) {
    if (!bytes) return '';
    const view = ArrayBuffer.isView(bytes) ? bytes : new Uint8Array(bytes);
    return Buffer.from(view.buffer, view.byteOffset, view.byteLength).toString('latin1');
  }
}

function loadEngine() {
  globalThis.TextDecoder = ByteDecoder;
  const dist = path.join(__dirname, 'node_modules', 'emulators', 'dist') + path.sep;
  if (!fs.existsSync(dist + 'emulators.js') || !fs.existsSync(dist + 'wdosbox-x.wasm')) {
    // In this source tree the set-up script does it; in an installed kit,
    // whose folder this is, the user does.
    const setup = fs.existsSync(path.join(__dirname, '..', 'scripts', 'setup.sh'))
      ? ' (scripts/setup.sh does it)' : '';
    fail(NOT_INSTALLED, 'the npm package emulators (DOSBox-X) is not installed: run ' +
         `"npm ci" in ${__dirname}${setup}`);
  }
  require(dist + 'emulators.js');
  // eslint-disable-next-line no-undef
  const engine = emulators;
  engine.pathPrefix = dist;
  return engine;
}

async function main() {
  const directory = process.argv[2];
  if (!directory)
    fail(BAD_SESSION, 'usage: dosbox-x-session.js SESSION_DIRECTORY');
  let session;
  try {
    session = JSON.parse(fs.readFileSync(path.join(directory, 'session.json'), 'utf8'));
  } catch (error) {
    fail(BAD_SESSION, `cannot read the session: ${error.message}`);
  }
  const engine = loadEngine();

  // An error out of the engine's JavaScript ends the session as a failure
  // of the engine, never as a hang or a pass. Its first line is enough: the
  // rest is the engine's minified source.
  const engineFailed = (error) => {
    const {stack, frames} = namedStack(String(error && error.stack ? error.stack : error));
    if (process.env.DOSBOX_X_STACK) fs.writeFileSync(process.env.DOSBOX_X_STACK, stack);
    const where = frames.length ? ` in ${frames.slice(0, 6).join(' < ')}` : '';
    const text = stack.split('\n')[0] + where;
    if (results !== null)
      process.exit(results);   // everything is saved: an error while stopping changes nothing
    if (timedOut) {
      // After a hang the engine may break down too (a program gone astray
      // can fill its buffers): the hang is the finding.
      saveStream();
      fail(TIMED_OUT, `the run hung; then the engine threw an error: ${text.slice(0, 200)}`);
    }
    fail(ENGINE_FAILED, `the engine threw an error ${phase}: ${text.slice(0, 400)}`);
  };
  process.on('uncaughtException', engineFailed);
  process.on('unhandledRejection', engineFailed);

  let phase = 'while starting';
  let timedOut = false;
  let results = null;   // the outcome, once the files and the stream are saved
  let saveStream = () => {};
  let output = '';   // everything written, as one character a byte
  let truncated = false;
  let screen = '';   // the shell's screen lines since the last key step's wait
  let finished = false;
  let onFinish = null;
  const finishedPromise = new Promise((resolve) => { onFinish = resolve; });

  // Each file is copied into its own Uint8Array: a small Node Buffer is a
  // view into a shared pool, and the engine would take the whole pool.
  const init = [{dosboxConf: session.config, jsdosConf: {version: '8'}}];
  for (const name of session.files)
    init.push({path: name, contents: new Uint8Array(fs.readFileSync(path.join(directory, name)))});

  const ci = await engine.dosboxXNode(init);
  phase = 'while running the commands';
  let lastBytes = '';   // the end of the stream, as long as the marker's line
  ci.events().onStdout((text) => {
    // A program gone astray can write without end: past the cap only the
    // end of the stream is kept, enough to find the harness's own lines.
    // (Each write costs only its own length: slicing the whole stream at
    // every write made megabytes of output take minutes.)
    const tail = lastBytes + text;
    lastBytes = tail.slice(-(session.marker.length + 2));
    if (output.length + text.length <= OUTPUT_CAP) {
      output += text;
    } else if (!truncated) {
      truncated = true;
      output += '\r\n[dosbox-x: output cut at ' + OUTPUT_CAP + ' bytes]\r\n';
    }
    screen += text;
    if (screen.length > 2 * OUTPUT_CAP)
      screen = screen.slice(-OUTPUT_CAP);
    if (!finished && tail.includes(session.marker + '\r\n')) {
      finished = true;
      onFinish(FINISHED);
    }
  });
  // The engine's own log lines, kept for looking into a failed session.
  const engineLog = [];
  let dropped = 0;
  ci.events().onMessage((type, ...args) => {
    if (engineLog.length < 2000)
      engineLog.push(`${type}: ${args.join(' ')}`.slice(0, 500));
    else if (++dropped === 1)
      engineLog.push('(later lines dropped)');
  });
  ci.events().onExit(() => {
    if (!finished)
      fail(ENGINE_ENDED, 'the engine ended by itself before the commands had run');
  });

  const keys = (async () => {
    for (const step of session.keys || []) {
      if (step.wait !== undefined) {
        while (!screen.includes(step.wait) && !finished)
          await sleep(10);
        screen = screen.slice(screen.indexOf(step.wait) + step.wait.length);
      } else if (step.type !== undefined) {
        for (const ch of step.type) {
          const name = ch === '\n' ? 'enter' : ch === ' ' ? 'space' : ch;
          const shifted = ch >= 'A' && ch <= 'Z';
          if (shifted) ci.sendKeyEvent(KEY_CODES.shift, true);
          ci.simulateKeyPress(keyCode(name));
          if (shifted) ci.sendKeyEvent(KEY_CODES.shift, false);
          await sleep(step.delay || 20);
        }
      } else if (step.chord !== undefined) {
        const codes = step.chord.map(keyCode);
        for (const code of codes) { ci.sendKeyEvent(code, true); await sleep(30); }
        for (const code of codes.reverse()) { ci.sendKeyEvent(code, false); await sleep(30); }
      } else if (step.sleep !== undefined) {
        await sleep(step.sleep);
      } else {
        fail(BAD_SESSION, `unknown key step ${JSON.stringify(step)}`);
      }
    }
  })();

  saveStream = () => {
    fs.writeFileSync(path.join(directory, 'screen.out'), Buffer.from(output, 'latin1'));
    fs.writeFileSync(path.join(directory, 'engine.log'), engineLog.join('\n') + '\n');
  };
  const timer = new Promise((resolve) => setTimeout(() => {
    timedOut = true;
    resolve(TIMED_OUT);
  }, session.timeout * 1000));
  const outcome = await Promise.race([finishedPromise, timer]);
  finished = true;
  await Promise.race([keys, sleep(100)]);

  // The files on C: come back whatever the outcome: after a timeout they
  // show which commands had ended.
  phase = 'after the commands, reading back the files';
  const tree = await ci.fsTree();
  for (const node of tree.nodes || []) {
    if (node.nodes !== null || node.name.startsWith('.'))
      continue;
    const bytes = await ci.fsReadFile(node.name);
    fs.writeFileSync(path.join(directory, node.name), bytes);
  }
  saveStream();
  results = outcome;
  phase = 'while stopping';
  await Promise.race([ci.exit(), sleep(2000)]);
  process.exit(outcome);
}

main();
