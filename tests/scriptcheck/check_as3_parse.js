'use strict';
// Every ActionScript 3 class text of the corpus must parse as ActionScript 3. The parser
// is Apache Royale's compiler front end (compiler.jar of the @apache-royale/royale-js
// package, Java), driven through the package's source formatter by As3ParseCheck.java:
// it parses each file and reports syntax errors without resolving any type, so unknown
// Flash classes do not count. Nothing is written.
// A failure is one class: "movie#block#class"; the known ones are in
// known_failures_as3_parse.txt. Skips when a Java development kit or the package is missing.
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const common = require('./common');

// The class path of the parser, or '' when the package is not installed.
function parserClassPath() {
  try {
    const lib = path.join(path.dirname(require.resolve('@apache-royale/royale-js/package.json')), 'royale-asjs', 'lib');
    const jars = ['formatter.jar', 'compiler.jar'].map((j) => path.join(lib, j));
    return jars.every((j) => fs.existsSync(j)) ? jars.join(path.delimiter) : '';
  } catch (e) {
    return '';
  }
}

function main() {
  const args = common.parseArgs(process.argv);
  const records = common.readManifest(args.texts, 'as3');
  const classPath = parserClassPath();
  if (!classPath) {
    console.log('no @apache-royale/royale-js package (npm ci in tests/scriptcheck)');
    process.exit(common.SKIPPED);
  }
  // the checker runs as a Java source file, which needs a development kit
  for (const tool of ['java', 'javac']) {
    const probe = spawnSync(tool, ['-version'], { encoding: 'utf8' });
    if (probe.error || probe.status !== 0) {
      console.log(`no ${tool}: a Java development kit is needed`);
      process.exit(common.SKIPPED);
    }
  }
  const list = path.join(args.texts, 'as3', 'parse-list.txt');
  fs.writeFileSync(list, records.map((r) => r.path).join('\n') + '\n');
  const run = spawnSync('java', ['-Xss16m', '-cp', classPath, path.join(__dirname, 'As3ParseCheck.java'), list],
    { encoding: 'utf8', maxBuffer: 1 << 30 });
  if (run.error) throw run.error;
  if (run.status !== 0) {
    console.log((run.stdout || '') + (run.stderr || ''));
    console.log(`the parser stopped with status ${run.status}`);
    process.exit(1);
  }
  // path TAB line TAB column TAB message
  const firstError = new Map();
  const byKind = new Map();
  for (const line of run.stdout.split('\n')) {
    const [file, ln, col, message] = line.split('\t');
    if (!message) continue;
    firstError.set(file, `line ${ln} col ${col}: ${message}`);
    const kind = message.replace(/but got .*/, 'but got ...');
    byKind.set(kind, (byKind.get(kind) || 0) + 1);
  }
  const failures = new Map();
  for (const r of records) {
    const err = firstError.get(r.path);
    if (err) {
      failures.set(`${r.movie}#${r.block}#${r.class}`,
        `${r.package ? r.package + '.' : ''}${r.name} (${r.path}): ${err}`);
    }
  }
  console.log(`class texts: ${records.length}, not parsing as ActionScript 3: ${failures.size}`);
  console.log('first problem of each text, by kind:');
  for (const [k, n] of [...byKind].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`  ${String(n).padStart(5)}  ${k}`);
  common.finish(args, 'known_failures_as3_parse.txt',
    ['ActionScript 3 class texts that do not parse: movie#DoABC index#class index.',
     'Remove the lines the decompiler no longer produces; never add lines by hand.'],
    failures);
}

main();
