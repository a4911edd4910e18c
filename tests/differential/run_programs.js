'use strict';
// The Node.js half of the differential tests: runs a generated program's JavaScript and
// the text a decompiler made of its compiled form, and says whether they trace the same.
//
// Reads one request a line on stdin, a JSON object
//   { "target": "as2" | "as3", "version": SWF version, "source": JavaScript, "text": decompiled text,
//     "patient": false to judge a text that times out a hang at once (while shrinking) }
// and answers one line: VERDICT TAB detail, where VERDICT is
//   same      both traced the same lines
//   differs   other lines, or the text threw where the source did not
//   parse     the text does not parse (as ECMAScript 5 once the types are gone)
//   hang      the text still ran after the time limit, and again after a far longer one
//   badsource the source itself failed (a fault of the generator)
// ActionScript 1/2 runs under the player stand-in of ../scriptcheck/avm1_shim.js, as the
// trace checks do; ActionScript 3 runs as JavaScript once the class wrapper and the type
// annotations are taken off (as3ToJs).
const vm = require('vm');
const readline = require('readline');
const path = require('path');
const acorn = require(require.resolve('acorn', { paths: [path.join(__dirname, '..', 'scriptcheck')] }));
const { runFrameScript } = require('../scriptcheck/avm1_shim');
const { bracedEnd } = require('../scriptcheck/common');

const TIMEOUT_MS = 400;
const SOURCE_TIMEOUT_MS = 10000;
// A text stopped by the short limit runs once more with this one before it counts as a
// hang: on a loaded machine a run that ends can take far longer than the source took.
const PATIENT_TIMEOUT_MS = 5000;
const MAX_LINES = 20000;  // as the shim's

// Default values of the typed locals a declaration without value gets.
const TYPE_DEFAULTS = { int: '0', uint: '0', Number: 'NaN', Boolean: 'false' };

// The functions of an ActionScript 3 class text as plain JavaScript functions: the package
// and class wrappers go, `function name(a:int, b:*):int` loses its types and modifiers,
// `var x:int` loses its type (and gets the type's default value when it has no value),
// `catch (e:*)` loses its type.
function as3ToJs(text) {
  const src = text.replace(/\r\n/g, '\n');
  const out = [];
  const head = /(?:(?:public|private|protected|internal|static|override|final)\s+)*function\s+([A-Za-z_$][\w$]*)\s*\(([^)]*)\)\s*(?::\s*[\w$.<>*]+)?\s*\{/g;
  let m;
  while ((m = head.exec(src)) !== null) {
    const open = m.index + m[0].length - 1;
    const end = bracedEnd(src, open);
    if (end < 0) throw new SyntaxError(`the body of ${m[1]} does not end`);
    const params = m[2].split(',').map((p) => p.replace(/:\s*[\w$.<>*]+/, '').trim()).filter((p) => p).join(', ');
    out.push(`function ${m[1]}(${params}) ${stripTypes(src.slice(open, end))}`);
    head.lastIndex = end;
  }
  return out.join('\n');
}

function stripTypes(body) {
  return body
    .replace(/\b(var|const)\s+([A-Za-z_$][\w$]*)\s*:\s*([\w$.<>*]+)(\s*[;,)])/g,
      (all, kw, name, type, after) => `var ${name}${TYPE_DEFAULTS[type] ? ' = ' + TYPE_DEFAULTS[type] : ''}${after}`)
    .replace(/\b(var|const)\s+([A-Za-z_$][\w$]*)\s*:\s*[\w$.<>*]+/g, 'var $2')
    .replace(/\bcatch\s*\(\s*([A-Za-z_$][\w$]*)\s*:\s*[\w$.<>*]+\s*\)/g, 'catch ($1)');
}

// What a run traced; output past the shim's limit of lines ends the run like the end of
// the program (the lines before it are compared), and an error of the engine is kept.
function ended(lines, error) {
  if (/too many lines traced/.test(error)) return { lines: [...lines, '(output cut)'], error: '' };
  return { lines, error };
}

// Runs JavaScript whose functions include main(): what it traced, and why it stopped early.
function runAs3(js, timeoutMs) {
  const lines = [];
  const context = vm.createContext({
    trace: (...v) => {
      if (lines.length >= MAX_LINES) throw new Error('too many lines traced');
      lines.push(v.map(String).join(' '));
    },
    int: (v) => Number(v) | 0,
  });
  try {
    acorn.parse(js, { ecmaVersion: 5 });
  } catch (e) {
    return { lines, error: `SyntaxError: ${e.message}` };
  }
  try {
    vm.runInContext(`${js}\nmain();`, context, { timeout: timeoutMs });
  } catch (e) {
    if (e !== null && typeof e === 'object' && typeof e.stack === 'string') {
      return ended(lines, e.code === 'ERR_SCRIPT_EXECUTION_TIMEOUT' ? 'timeout' : `${e.name}: ${e.message}`);
    }
    lines.push(`uncaught ${String(e)}`);
  }
  return { lines, error: '' };
}

function runAs2(text, version, timeoutMs) {
  const r = runFrameScript(text, { swfVersion: version, timeoutMs });
  return ended(r.lines, /still running/.test(r.error) ? 'timeout' : r.error);
}

const reference = new Map();

function verdict(req) {
  const run = (text, timeoutMs) =>
    req.target === 'as3' ? runAs3(text, timeoutMs) : runAs2(text, req.version || 7, timeoutMs);
  const key = `${req.target} ${req.version}\n${req.source}`;
  let want = reference.get(key);
  if (!want) {
    const start = Date.now();
    want = run(req.target === 'as3' ? req.source.replace(/\nmain\(\);\n?$/, '\n') : req.source, SOURCE_TIMEOUT_MS);
    want.ms = Date.now() - start;
    if (reference.size > 2000) reference.clear();
    reference.set(key, want);
  }
  if (want.error) return ['badsource', want.error];
  // the text may take longer than the source, not much longer
  let limit = Math.max(TIMEOUT_MS, 5 * want.ms);
  let js, got;
  try {
    js = req.target === 'as3' ? as3ToJs(req.text) : req.text;
    got = run(js, limit);
  } catch (e) {
    got = { lines: [], error: `SyntaxError: ${e.message}` };
  }
  if (got.error === 'timeout' && req.patient !== false) {
    limit = Math.max(PATIENT_TIMEOUT_MS, 20 * want.ms);
    got = run(js, limit);
  }
  if (got.error.startsWith('SyntaxError')) return ['parse', got.error];
  if (got.error === 'timeout') return ['hang', `still running after ${limit} ms, ${got.lines.length} lines traced`];
  for (let i = 0; i < Math.max(got.lines.length, want.lines.length); ++i) {
    if (got.lines[i] !== want.lines[i]) {
      return ['differs', `line ${i + 1}: traced ${JSON.stringify(got.lines[i])}, source traces ${JSON.stringify(want.lines[i])}` +
        (got.error ? ` (${got.error})` : '')];
    }
  }
  if (got.error) return ['differs', got.error];
  return ['same', ''];
}

const rl = readline.createInterface({ input: process.stdin, terminal: false });
rl.on('line', (line) => {
  if (!line.trim()) return;
  let answer;
  try {
    answer = verdict(JSON.parse(line));
  } catch (e) {
    answer = ['badsource', `request failed: ${e.message}`];
  }
  process.stdout.write(`${answer[0]}\t${answer[1].replace(/[\t\n\r]/g, ' ')}\n`);
});
