'use strict';
// What the script checks share: their command line, the manifests the dump tool writes,
// blanking strings and comments out of a text, and the known-failures lists.
//
// Every check takes:
//   --texts DIR      the dump tool's output folder (holds as2/ and as3/)
//   --corpus DIR     the test corpus
//   --write-known    write today's failures as the known list instead of comparing
//   --verbose        print every failure, known ones too
// and exits 0 (no new failure), 1 (new failures, listed) or 77 (skipped: no texts).

const fs = require('fs');
const path = require('path');

const SKIPPED = 77;

function parseArgs(argv) {
  const args = { texts: '', corpus: '', writeKnown: false, verbose: false };
  for (let i = 2; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--texts') args.texts = argv[++i];
    else if (a === '--corpus') args.corpus = argv[++i];
    else if (a === '--write-known') args.writeKnown = true;
    else if (a === '--verbose') args.verbose = true;
    else {
      console.error(`unknown argument ${a}`);
      process.exit(2);
    }
  }
  return args;
}

// The records of OUT/<kind>/manifest.jsonl, each with its text read in; exits as
// skipped when the dump tool wrote nothing (no corpus, library not built).
function readManifest(textsDir, kind) {
  const dir = path.join(textsDir, kind);
  const manifest = path.join(dir, 'manifest.jsonl');
  if (!fs.existsSync(manifest)) {
    console.log(`no ${manifest}: the dump tool did not run (no corpus or library)`);
    process.exit(SKIPPED);
  }
  const records = [];
  for (const line of fs.readFileSync(manifest, 'utf8').split('\n')) {
    if (!line.trim()) continue;
    const r = JSON.parse(line);
    r.text = fs.readFileSync(path.join(dir, r.file), 'utf8').replace(/\r\n/g, '\n');
    r.path = path.join(dir, r.file);
    records.push(r);
  }
  return records;
}

// The text with the inside of string literals and comments replaced by spaces (line
// breaks kept), so patterns only match code. Quotes stay.
function codeOnly(src) {
  let out = '';
  let i = 0;
  const n = src.length;
  while (i < n) {
    const c = src[i];
    if (c === '/' && src[i + 1] === '/') {
      while (i < n && src[i] !== '\n') { out += ' '; ++i; }
    } else if (c === '/' && src[i + 1] === '*') {
      let end = src.indexOf('*/', i + 2);
      end = end < 0 ? n : end + 2;
      for (; i < end; ++i) out += src[i] === '\n' ? '\n' : ' ';
    } else if (c === '"' || c === "'") {
      out += c;
      ++i;
      while (i < n && src[i] !== c && src[i] !== '\n') {
        if (src[i] === '\\' && i + 1 < n) { out += ' '; ++i; }
        out += src[i] === '\n' ? '\n' : ' ';
        ++i;
      }
      if (i < n && src[i] === c) { out += c; ++i; }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

function readKnown(file) {
  if (!fs.existsSync(file)) return new Set();
  return new Set(fs.readFileSync(file, 'utf8').split('\n').map((l) => l.trim())
    .filter((l) => l && !l.startsWith('#')));
}

// Compares today's failures (Map entry -> message) with the known list and exits.
function finish(args, knownFile, header, failures) {
  const file = path.join(__dirname, knownFile);
  if (args.writeKnown) {
    const lines = [...failures.keys()].sort();
    fs.writeFileSync(file, header.map((h) => `# ${h}\n`).join('') + lines.map((l) => l + '\n').join(''));
    console.log(`wrote ${lines.length} entries to ${file}`);
    process.exit(0);
  }
  const known = readKnown(file);
  const fresh = [...failures.keys()].filter((k) => !known.has(k)).sort();
  const gone = [...known].filter((k) => !failures.has(k)).sort();
  if (args.verbose) {
    for (const k of [...failures.keys()].sort()) console.log(`failure: ${k}\n    ${failures.get(k)}`);
  }
  console.log(`failures today: ${failures.size}, known: ${known.size}, new: ${fresh.length}, ` +
              `no longer failing: ${gone.length}`);
  if (gone.length) {
    console.log(`no longer failing (remove from ${knownFile}):`);
    for (const k of gone) console.log(`  ${k}`);
  }
  if (fresh.length) {
    console.log(`NEW failures (not in ${knownFile}):`);
    for (const k of fresh) console.log(`  ${k}\n    ${failures.get(k)}`);
    process.exit(1);
  }
  process.exit(0);
}

module.exports = { SKIPPED, parseArgs, readManifest, codeOnly, finish };
