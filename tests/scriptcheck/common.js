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

// End of the `{...}` that opens at src[open] (string literals inside skipped), or -1.
function bracedEnd(src, open) {
  let depth = 0;
  for (let k = open; k < src.length; ++k) {
    const c = src[k];
    if (c === '"' || c === "'") {
      for (++k; k < src.length && src[k] !== c; ++k) if (src[k] === '\\') ++k;
      if (k >= src.length) return -1;
    } else if (c === '{') {
      ++depth;
    } else if (c === '}' && --depth === 0) {
      return k + 1;
    }
  }
  return -1;
}

// End of the XML literal (`<a b={v}>...</a>`, `<>...</>`) that starts at src[open], or -1.
function xmlLiteralEnd(src, open) {
  let depth = 0;
  let i = open;
  while (i < src.length) {
    if (src[i] === '{') {
      i = bracedEnd(src, i);
      if (i < 0) return -1;
      continue;
    }
    if (src[i] !== '<') { ++i; continue; }
    const markup = [['<!--', '-->'], ['<![CDATA[', ']]>'], ['<?', '?>']].find(([o]) => src.startsWith(o, i));
    if (markup) {
      const end = src.indexOf(markup[1], i + markup[0].length);
      if (end < 0) return -1;
      i = end + markup[1].length;
      continue;
    }
    const closing = src[i + 1] === '/';
    let j = i + 1;
    while (j < src.length && src[j] !== '>') {
      const d = src[j];
      if (d === '"' || d === "'") {
        const q = src.indexOf(d, j + 1);
        if (q < 0) return -1;
        j = q + 1;
      } else if (d === '{') {
        j = bracedEnd(src, j);
        if (j < 0) return -1;
      } else if (d === '<') {
        return -1;
      } else {
        ++j;
      }
    }
    if (j >= src.length) return -1;
    if (closing) --depth;
    else if (src[j - 1] !== '/') ++depth;
    i = j + 1;
    if (depth <= 0) return depth === 0 ? i : -1;
  }
  return -1;
}

// Whether a `<` after the code `before` opens an XML literal (an operand is expected).
function operandExpected(before) {
  const t = before.replace(/\s+$/, '');
  return t === '' || /[=(,:?[{;!&|+\-*%^~]$/.test(t) && !/(\+\+|--)$/.test(t) ||
         /\b(return|case|throw|typeof|delete|in)$/.test(t);
}

// The text with the inside of string literals and comments replaced by spaces (line
// breaks kept), so patterns only match code. Quotes stay. An XML literal becomes a
// name followed by spaces.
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
    } else if (c === '<' && /[A-Za-z_{>]/.test(src[i + 1] || '') && operandExpected(out.slice(-64)) &&
               xmlLiteralEnd(src, i) > i) {
      const end = xmlLiteralEnd(src, i);
      out += 'x';
      for (++i; i < end; ++i) out += src[i] === '\n' ? '\n' : ' ';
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

module.exports = { SKIPPED, parseArgs, readManifest, bracedEnd, codeOnly, finish };
