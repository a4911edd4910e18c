'use strict';
// The movies that come with the trace output a real player printed
// (player-tests/avm1/*/output.txt, avm1-samples/**/main.log) and whose script runs in
// frame 1 only must print the same lines when their decompiled text runs in Node.js
// under the small player stand-in of avm1_shim.js.
//
// A movie is run when every action block is a frame script of frame 1 of the root
// timeline (no script in a later frame, a sprite, a button or a clip event; a later
// frame that only says fscommand("quit") or stop(), the samples' end marker, is no script), and then
//   - calibrated: its own source (test.as beside test.swf, src/main.as of a sample) runs
//     under the shim and prints the expected lines, so the shim models all the movie
//     needs and another output of the decompiled text is the decompiler's fault; a
//     movie whose source runs but prints other lines is skipped;
//   - uncalibrated: it has no source that runs here (none, or ActionScript 2 syntax) and
//     its decompiled text names none of the player's classes, display properties or
//     timers (PLAYER_API); a difference may then also come from what the shim leaves out.
// Lines of the expected output that start with "Warning: " (the samples' player logged
// its warnings with the traces) are left out of the comparison.
// Every other movie is skipped, with its reason counted (--verbose lists them).
// The frame's text is its DoInitAction blocks, then its DoAction blocks, in tag order.
// A failure is one movie (its path); the known ones are in known_failures_as1_trace.txt.
const fs = require('fs');
const path = require('path');
const common = require('./common');

let runFrameScript;
try {
  ({ runFrameScript } = require('./avm1_shim'));
} catch (e) {
  console.log(`the shim cannot load (${e.message}): npm ci in tests/scriptcheck`);
  process.exit(common.SKIPPED);
}

function expectedOutputOf(corpus, movie) {
  const dir = path.join(corpus, path.dirname(movie));
  if (movie.startsWith('player-tests/avm1/')) {
    return { expected: path.join(dir, 'output.txt'),
      source: path.basename(movie) === 'test.swf' ? path.join(dir, 'test.as') : '' };
  }
  if (movie.startsWith('avm1-samples/')) {
    return { expected: path.join(dir, 'main.log'), source: path.join(dir, 'src', 'main.as') };
  }
  return null;
}

// Names of the player that the shim does not model.
const PLAYER_API = new RegExp('\\b(' + [
  'MovieClip', 'TextField', 'TextFormat', 'TextSnapshot', 'Sound', 'XML', 'XMLNode', 'XMLSocket', 'LoadVars',
  'NetConnection', 'NetStream', 'Video', 'Camera', 'Microphone', 'Stage', 'Mouse', 'Key', 'Selection', 'System',
  'SharedObject', 'LocalConnection', 'ExternalInterface', 'Color', 'ContextMenu', 'ContextMenuItem', 'PrintJob',
  'MovieClipLoader', 'Accessibility', 'Date', 'flash', 'ASnative', 'ASSetNative', 'ASSetNativeAccessor',
  'createEmptyMovieClip', 'createTextField', 'attachMovie', 'duplicateMovieClip', 'removeMovieClip',
  'loadMovie', 'loadMovieNum', 'loadVariables', 'loadVariablesNum', 'getURL', 'fscommand', 'getBounds',
  'hitTest', 'startDrag', 'getTimer', 'setInterval', 'setTimeout', 'clearInterval', 'onEnterFrame',
  'getProperty', 'setProperty', 'targetPath', 'getVersion', 'updateAfterEvent', 'random',
  '_x', '_y', '_xscale', '_yscale', '_width', '_height', '_alpha', '_visible', '_rotation', '_name',
  '_target', '_url', '_currentframe', '_totalframes', '_framesloaded', '_droptarget', '_parent',
  '_xmouse', '_ymouse', '_quality', '_highquality', '_focusrect', '_soundbuftime', '_level\\d+',
].join('|') + ')\\b');

// A later frame's script that only ends the movie.
const ENDS_MOVIE = /^\s*(fscommand\s*\(\s*"quit"\s*(,\s*""\s*)?\)|stop\s*\(\s*\))\s*;?\s*$/;

function linesOf(text) {
  const lines = text.replace(/\r\n?/g, '\n').split('\n').map((l) => l.replace(/\s+$/, ''));
  while (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

function sameLines(got, want) {
  const g = linesOf(got.join('\n'));
  if (g.length !== want.length) return false;
  return g.every((l, i) => l === want[i]);
}

function firstDifference(got, want) {
  const g = linesOf(got.join('\n'));
  for (let i = 0; i < Math.max(g.length, want.length); ++i) {
    if (g[i] !== want[i]) {
      return `line ${i + 1}: printed ${JSON.stringify(g[i])}, expected ${JSON.stringify(want[i])}`;
    }
  }
  return '';
}

function main() {
  const args = common.parseArgs(process.argv);
  if (!args.corpus || !fs.existsSync(args.corpus)) {
    console.log('no corpus');
    process.exit(common.SKIPPED);
  }
  const records = common.readManifest(args.texts, 'as2');
  const byMovie = new Map();
  for (const r of records) {
    if (!byMovie.has(r.movie)) byMovie.set(r.movie, []);
    byMovie.get(r.movie).push(r);
  }
  const skipped = new Map();
  const skip = (reason, movie) => {
    if (!skipped.has(reason)) skipped.set(reason, []);
    skipped.get(reason).push(movie);
  };
  const failures = new Map();
  let withOutput = 0;
  const run = { calibrated: 0, uncalibrated: 0 }, differ = { calibrated: 0, uncalibrated: 0 };
  for (let [movie, blocks] of [...byMovie].sort((a, b) => a[0].localeCompare(b[0]))) {
    const files = expectedOutputOf(args.corpus, movie);
    if (!files || !fs.existsSync(files.expected)) continue;
    ++withOutput;
    blocks = blocks.filter((b) => !(b.frame > 1 && b.timeline === 'root' && ENDS_MOVIE.test(b.text)));
    if (blocks.some((b) => b.timeline !== 'root' || b.kind !== 0 || b.frame !== 1)) {
      skip('scripts beyond frame 1 of the root timeline (later frames, sprites, buttons, clip events)', movie);
      continue;
    }
    const ordered = [...blocks.filter((b) => b.tag === 'DoInitAction'), ...blocks.filter((b) => b.tag === 'DoAction')];
    const text = ordered.map((b) => b.text).join('\n');
    // the samples' player also logged its warnings; the shim does not model them
    const want = linesOf(fs.readFileSync(files.expected, 'utf8')).filter((l) => !l.startsWith('Warning: '));
    let tier = 'calibrated';
    const options = { swfVersion: blocks.length ? blocks[0].swfVersion : 10 };
    const reference = files.source && fs.existsSync(files.source)
      ? runFrameScript(fs.readFileSync(files.source, 'utf8'), options) : { error: 'SyntaxError: no source', lines: [] };
    if (reference.error.startsWith('SyntaxError')) {
      if (PLAYER_API.test(common.codeOnly(text))) {
        skip('no source that runs here, and the text uses the player\'s classes or properties', movie);
        continue;
      }
      tier = 'uncalibrated';
    } else if (reference.error || !sameLines(reference.lines, want)) {
      skip('its source needs more than the shim models', movie);
      continue;
    }
    ++run[tier];
    const got = runFrameScript(text, options);
    if (got.error || !sameLines(got.lines, want)) {
      const why = got.error ? `${got.error} (after ${got.lines.length} lines); ` : '';
      ++differ[tier];
      failures.set(movie, `${tier}: ${ordered.map((b) => b.path).join(' ')}: ${why}${firstDifference(got.lines, want)}`);
    }
  }
  console.log(`movies with a player's trace output: ${withOutput}; printing other lines: ` +
              `calibrated ${differ.calibrated} of ${run.calibrated}, uncalibrated ${differ.uncalibrated} of ${run.uncalibrated}`);
  console.log('skipped:');
  for (const [reason, movies] of skipped) {
    console.log(`  ${String(movies.length).padStart(4)}  ${reason}`);
    if (args.verbose) for (const m of movies) console.log(`          ${m}`);
  }
  common.finish(args, 'known_failures_as1_trace.txt',
    ['Movies whose decompiled frame-1 text prints other lines than the player did: movie path.',
     'Remove the lines the decompiler no longer produces; never add lines by hand.'],
    failures);
}

main();
