'use strict';
// Every decompiled action block whose text uses only ECMAScript constructs must parse as
// ECMAScript 5 (acorn, ecmaVersion 5, script). Frame scripts may `return` at top level.
//
// A block is left out when its text (strings and comments blanked) holds a construct of
// ActionScript 1/2 that ECMAScript does not have (see EXCLUDED: the count of each is
// printed). The filter looks only for these constructs in their written form; a text
// that is broken in another way is checked, and fails.
// A failure is one block: "movie#tag@offset"; the known ones are in
// known_failures_as2_ecma5.txt.
const common = require('./common');

let acorn;
try {
  acorn = require('acorn');
} catch (e) {
  console.log('no acorn package (npm ci in tests/scriptcheck)');
  process.exit(common.SKIPPED);
}

const ID = '[A-Za-z_$][\\w$]*';
const EXCLUDED = [
  // tellTarget ( "path" ) { ... }
  { id: 'tellTarget', re: /\btellTarget\s*\(/ },
  // ifFrameLoaded ( n ) { ... }
  { id: 'ifFrameLoaded', re: /\bifFrameLoaded\s*\(/ },
  // on ( release ) { ... } of a button
  { id: 'on()', re: /^\s*on\s*\(/m },
  // onClipEvent ( load ) { ... } of a placed clip
  { id: 'onClipEvent', re: /^\s*onClipEvent\s*\(/m },
  // #initclip, #endinitclip, #include and other compiler directives
  { id: '#directive', re: /^\s*#\w+/m },
  // class / interface declarations of ActionScript 2
  { id: 'class', re: /^\s*(?:(?:dynamic|intrinsic)\s+)*(?:class|interface)\s+[\w$.]+/m },
  // super ( ... ) and super.m ( ... ) of ActionScript 1/2 constructors and methods
  { id: 'super', re: /\bsuper\b/ },
  // typed names: `var x:T`, `catch (e:T)`, parameters `(a:T, b:T)`, return types `):T`
  { id: 'typed name', re: new RegExp(
    `\\b(?:var|catch\\s*\\()\\s*${ID}\\s*:\\s*[\\w$*]|\\bfunction\\b[^(\\n]*\\([^)\\n]*${ID}\\s*:\\s*[\\w$*][^)\\n]*\\)` +
    `|\\bfunction\\b[^(\\n]*\\([^)\\n]*\\)\\s*:\\s*[\\w$*]`) },
];

const ACORN_OPTIONS = {
  ecmaVersion: 5,
  sourceType: 'script',
  allowReturnOutsideFunction: true,
  allowHashBang: false,
};

function main() {
  const args = common.parseArgs(process.argv);
  const records = common.readManifest(args.texts, 'as2');
  const excludedBy = new Map(EXCLUDED.map((e) => [e.id, 0]));
  const failures = new Map();
  const byMessage = new Map();
  let checked = 0, empty = 0;
  for (const r of records) {
    if (!r.text.trim()) {
      ++empty;
      continue;
    }
    const code = common.codeOnly(r.text);
    const hit = EXCLUDED.find((e) => e.re.test(code));
    if (hit) {
      excludedBy.set(hit.id, excludedBy.get(hit.id) + 1);
      continue;
    }
    ++checked;
    try {
      acorn.parse(r.text, ACORN_OPTIONS);
    } catch (e) {
      const line = e.loc ? r.text.split('\n')[e.loc.line - 1] || '' : '';
      const shown = line.trim().length > 160 ? line.trim().slice(0, 160) + '...' : line.trim();
      failures.set(`${r.movie}#${r.where}`, `${r.path}: ${e.message}: ${shown}`);
      const kind = e.message.replace(/\s*\(\d+:\d+\)$/, '').replace(/'[^']*'/g, "'...'");
      byMessage.set(kind, (byMessage.get(kind) || 0) + 1);
    }
  }
  console.log(`action blocks: ${records.length}, empty texts: ${empty}, checked: ${checked}, ` +
              `not parsing as ECMAScript 5: ${failures.size}`);
  console.log('left out (first construct found):');
  for (const [id, n] of excludedBy) console.log(`  ${id.padEnd(14)} ${n}`);
  if (byMessage.size) {
    console.log('parse errors by message:');
    for (const [m, n] of [...byMessage].sort((a, b) => b[1] - a[1])) console.log(`  ${String(n).padStart(5)}  ${m}`);
  }
  common.finish(args, 'known_failures_as2_ecma5.txt',
    ['Action blocks whose text does not parse as ECMAScript 5: movie#tag@file offset.',
     'Remove the lines the decompiler no longer produces; never add lines by hand.'],
    failures);
}

main();
