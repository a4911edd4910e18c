'use strict';
// Every ActionScript 3 class text of the corpus is searched for text shapes that mean
// something else than the bytecode did (lost branch tests, conversion helpers that are
// no ActionScript functions, broken declarations, missing operands, unreadable names).
// A failure is one pattern in one class: "pattern<TAB>movie#block#class"; the known ones
// are in known_failures_as3_patterns.txt. Matching runs on the code with the inside of
// strings and comments blanked, except where a pattern is about string literals.
const common = require('./common');

const ident = '[A-Za-z_$][\\w$]*';
const BINARY = '===|!==|==|!=|<=|>=|\\*|/|%|&&|\\|\\||<<|>>>|>>|\\binstanceof\\b|\\bis\\b|\\bas\\b';

function escapeRegExp(s) {
  return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Each pattern: an id for the known list and the table, what it stands for, and a
// function giving the first offending line of a class (or null).
const PATTERNS = [
  { id: 'if-true', what: '`if ( true )`: a branch test that was lost',
    re: /\bif\s*\(\s*true\s*\)/ },
  { id: 'negated-ToBoolean', what: '`-ToBoolean (v)` written for `!v`',
    re: /-\s*ToBoolean\s*\(/ },
  { id: 'ToInt32', what: '`ToInt32 (` instead of `int(`', re: /\bToInt32\s*\(/ },
  { id: 'ToUint32', what: '`ToUint32 (` instead of `uint(`', re: /\bToUint32\s*\(/ },
  { id: 'ToNumber', what: '`ToNumber (` instead of `Number(`', re: /\bToNumber\s*\(/ },
  { id: 'ToBoolean', what: '`ToBoolean (` instead of `Boolean(`', re: /(?<!-\s*)\bToBoolean\s*\(/ },
  { id: 'object-literal-in-parens', what: 'object literal written `(name:value)`',
    // `(name:` outside a parameter list (function, catch) and not a `::` qualifier
    test: (code) => firstMatch(code, new RegExp(`(\\bfunction\\b[^(\\n]*|\\bcatch\\s*)?\\((\\s*)${ident}\\s*:(?!:)`, 'g'),
      (m) => m[1] === undefined) },
  { id: 'Null-value', what: '`Null` written for the value `null`', re: /\bNull\b/ },
  { id: 'value-in-type-slot', what: '`var x: 0;`: a value where the type belongs',
    test: (code) => firstMatch(code, new RegExp(`\\b(?:var|const)\\s+${ident}\\s*:\\s*([^;=\\n]*)`, 'g'),
      (m) => m[1].trim() !== '' && !isTypeText(m[1])) },
  { id: 'empty-type', what: '`var x :;`: a declaration with nothing after the colon',
    re: new RegExp(`\\b(?:var|const)\\s+${ident}\\s*:\\s*(;|=|$)`, 'm') },
  { id: 'doubly-quoted-string', what: 'a string constant quoted twice `""...""`', raw: true,
    re: /(^|[^\\\w"])""\s?[^"\s+,;)\]}:][^"\n]*""/m },
  { id: 'class-named-function', what: 'a second function named like the class (static initialiser)',
    test: (code, r) => {
      if (!r.name) return null;
      const re = new RegExp(`\\bfunction\\s+${escapeRegExp(r.name)}\\s*\\(`, 'g');
      const all = [...code.matchAll(re)];
      return all.length >= 2 ? lineAt(code, all[1].index) : null;
    } },
  { id: 'operator-without-operand', what: 'a binary operator with a missing operand `( == )`',
    // an operator right after `(`, `,`, `=` (not the end of `==`, `===`, `!==`, `<=`, `>=`), `[`
    // or `return`, or right before `)`, `;`, `,`, `]`;
    // `*` as the any type (`:*`, `.<*>`) is no operator
    test: (code) => firstMatch(code, new RegExp(
      `(?:[(,\\[]|(?<![=!<>])=(?!=)|\\breturn)\\s*(?:${BINARY})\\s*[^=\\s]|(\\S)\\s+(?:${BINARY}|<|>|\\+|-|&|\\||\\^)\\s*[);,\\]]`, 'g'),
      (m) => !(/^\S\s+\*/.test(m[0]) && /[:(,<]/.test(m[1] || '')) && !/^\breturn\s*\*\s*;/.test(m[0])) },
  { id: 'unary-without-operand', what: 'a unary operator that lost its operand (`+ *x`, `++;`)',
    test: (code) => firstMatch(code, /(?<![+\-\w$)\]])([+\-])\s+\*(?![=*\/])|^\s*(\+\+|--)\s*;|[=(,]\s*(\+\+|--)\s*[;),]/gm) },
  { id: 'register-0-as-local', what: '`_loc_0`: register 0 (`this`, the class in a static method) named as a local',
    re: /\b_loc_0\b/ },
  { id: 'repeated-import', what: 'the same import written twice',
    test: (code) => {
      const seen = new Set();
      for (const m of code.matchAll(/^\s*import\s+([\w$.*]+)\s*;/gm)) {
        if (seen.has(m[1])) return lineAt(code, m.index);
        seen.add(m[1]);
      }
      return null;
    } },
  { id: 'empty-operand', what: 'an operand left empty: `f(, )`, `[a, , b]`, `{: v}`, `(~ )`',
    // an argument or element missing between `(`/`,` and `,`/`)`, a key missing in an object
    // literal, a unary operator right before `)`; `[a, , b]` holes are left to arrays
    test: (code) => firstMatch(code, /[(,]\s*,(?!\s*\])|,\s*\)|[{,]\s*:(?!:)|[~!]\s*\)/g) },
  { id: 'question-mark-name', what: '`?` standing for name characters the locale cannot show',
    test: (code) => firstMatch(code, new RegExp(
      `\\b(?:var|const|function|class|interface|extends|implements|get|set|new)\\s+[^\\s(:;={]*\\?|\\?\\s*\\?|[\\w$]\\?[\\w$]|\\.\\s*\\?|\\?\\s*\\.(?!\\d)`, 'g')) },
];

function isTypeText(t) {
  const s = t.trim();
  // `*`, a (dotted) name, a vector type, followed by nothing or the end of a for-in head
  return /^(\*|[A-Za-z_$][\w$]*(\.[A-Za-z_$][\w$]*)*(\.<.*>)?)(\s+in\b.*|\s*\)\s*.*|\s*,.*)?$/.test(s) &&
         !/^(_loc_\d+|param\d+|this|null|true|false|undefined|new)\b/.test(s);
}

function lineAt(text, index) {
  const start = text.lastIndexOf('\n', index) + 1;
  let end = text.indexOf('\n', index);
  if (end < 0) end = text.length;
  return { line: text.slice(0, index).split('\n').length, text: text.slice(start, end).trim() };
}

function firstMatch(code, re, accept = () => true) {
  for (const m of code.matchAll(re)) {
    if (accept(m)) return lineAt(code, m.index);
  }
  return null;
}

function main() {
  const args = common.parseArgs(process.argv);
  const records = common.readManifest(args.texts, 'as3');
  const failures = new Map();
  const counts = new Map(PATTERNS.map((p) => [p.id, 0]));
  let classesWithAny = 0;
  for (const r of records) {
    const code = common.codeOnly(r.text);
    const key = `${r.movie}#${r.block}#${r.class}`;
    let any = false;
    for (const p of PATTERNS) {
      const subject = p.raw ? r.text : code;
      let hit = null;
      if (p.re) {
        const m = p.re.exec(subject);
        if (m) hit = lineAt(subject, m.index);
      } else {
        hit = p.test(subject, r);
      }
      if (!hit) continue;
      any = true;
      counts.set(p.id, counts.get(p.id) + 1);
      const shown = hit.text.length > 160 ? hit.text.slice(0, 160) + '...' : hit.text;
      failures.set(`${p.id}\t${key}`,
        `${r.package ? r.package + '.' : ''}${r.name} (${r.path}:${hit.line}): ${shown}`);
    }
    if (any) ++classesWithAny;
  }
  console.log(`class texts: ${records.length}, with at least one pattern: ${classesWithAny}`);
  console.log('pattern                      classes  meaning');
  for (const p of PATTERNS) {
    console.log(`${p.id.padEnd(28)} ${String(counts.get(p.id)).padStart(7)}  ${p.what}`);
  }
  common.finish(args, 'known_failures_as3_patterns.txt',
    ['ActionScript 3 class texts holding a wrong pattern: pattern<TAB>movie#DoABC index#class index.',
     'Remove the lines the decompiler no longer produces; never add lines by hand.'],
    failures);
}

main();
