'use strict';
// A small stand-in for the player, enough to run a frame script of ActionScript 1/2 in
// Node.js and collect what it traces. It models only this:
//   - trace(v): one line per call; undefined prints "undefined", numbers print as the
//     player prints them (15 significant digits, exponent from 1e15 up and below 1e-5),
//     functions as "[type Function]", arrays element by element with the same rules,
//     other objects through their toString;
//   - the root timeline as the global object (`this`, `_root`, `_level0`), variables set
//     without `var` landing on it, and `_global` (from SWF 6 on; before, no such name)
//     behind it in the scope chain; a name
//     that is nowhere reads as undefined instead of throwing;
//   - Number.prototype.toString without a radix, Array.prototype.toString/join and
//     Function.prototype.toString printing as above; String.prototype.substr with a
//     negative length; < > <= >= between two strings comparing code points;
//   - reading or calling a member of undefined or null gives undefined, calling what is no
//     function gives undefined, setting a member of undefined or null does nothing: the
//     script is rewritten (acorn) so member reads, calls and member writes go through
//     small helpers;
//   - timeline functions (stop, play, gotoAndStop, gotoAndPlay, nextFrame, prevFrame)
//     and ASSetPropFlags as calls that do nothing;
//   - Function(v) as a cast that gives v (with no value, a new object of no class);
//   - int(v), the conversion to a whole number: the number of v cut to 32 bits, 0 for
//     NaN and the infinities;
//   - typeof null is "null"; for-in goes over an object's names newest first, over the
//     object's own names before those of its prototypes, and finds no names in a string,
//     number or boolean (boxed or not);
//   - the frame script of a SWF 4 movie (outside function bodies, which run as in later
//     versions): a boolean prints as 1 or 0, also when + joins it to a string; Number(v)
//     and the operands of - * / % convert as the SWF 4 player does (a string by its
//     leading decimal number, else 0; undefined and null 0, an object its valueOf());
//     x / 0 is "#ERROR#";
//   - Number(v) in later versions: undefined and null are 0 before SWF 7 and NaN from
//     then on; a string "Infinity" is NaN, "0x.." is NaN in SWF 5, "0" followed by
//     octal digits is an octal number from SWF 6 on;
//   - the root timeline prints as "_level0", and its typeof is "movieclip";
//   - a value thrown and not caught ends the frame script.
// Everything else of the player (display objects, their properties, string conversion
// inside `+`, the case-insensitive names of old movies, timers, loading) is not modelled;
// the check runs the movie's own source through the same shim first, so a movie that
// needs more than this is skipped rather than counted.
const vm = require('vm');
const acorn = require('acorn');

const MAX_LINES = 20000;

// The player's number-to-string conversion.
function numberText(n) {
  if (Number.isNaN(n)) return 'NaN';
  if (n === Infinity) return 'Infinity';
  if (n === -Infinity) return '-Infinity';
  if (n === 0) return '0';
  const [mant, expText] = n.toExponential(14).split('e');
  const exp = Number(expText);
  let digits = mant.replace('-', '').replace('.', '').replace(/0+$/, '');
  const sign = n < 0 ? '-' : '';
  if (exp >= 15 || exp < -5) {
    const m = digits.length > 1 ? digits[0] + '.' + digits.slice(1) : digits;
    return `${sign}${m}e${exp >= 0 ? '+' : '-'}${Math.abs(exp)}`;
  }
  if (exp < 0) return `${sign}0.${'0'.repeat(-exp - 1)}${digits}`;
  if (digits.length <= exp + 1) return sign + digits + '0'.repeat(exp + 1 - digits.length);
  return `${sign}${digits.slice(0, exp + 1)}.${digits.slice(exp + 1)}`;
}

// Children of an AST node, in source order.
function childrenOf(node) {
  const out = [];
  for (const key of Object.keys(node)) {
    const v = node[key];
    if (Array.isArray(v)) {
      for (const c of v) if (c && typeof c.type === 'string') out.push(c);
    } else if (v && typeof v.type === 'string' && key !== 'loc') {
      out.push(v);
    }
  }
  return out.sort((a, b) => a.start - b.start);
}

const ARITHMETIC = new Set(['-', '*', '/', '%']);
const RELATIONAL = new Set(['<', '>', '<=', '>=']);

// The script with member reads, calls and member writes routed through the helpers
// __get, __call, __callMember and __set, which do what the player does with undefined;
// typeof and for-in through __typeof and __names; in a SWF 4 script (swf4), the
// arithmetic of the frame's own code through __add4, __num4 and __div4.
function rewrite(src, swf4 = false) {
  const ast = acorn.parse(src, { ecmaVersion: 5, allowReturnOutsideFunction: true });
  const text = (node) => {
    let out = '';
    let pos = node.start;
    for (const c of childrenOf(node)) {
      out += src.slice(pos, c.start) + gen(c);
      pos = c.end;
    }
    return out + src.slice(pos, node.end);
  };
  const key = (m) => (m.computed ? gen(m.property) : JSON.stringify(m.property.name));
  const args = (list) => '[' + list.map(gen).join(', ') + ']';
  let functionDepth = 0;
  function gen(node) {
    const inSwf4 = swf4 && functionDepth === 0;
    switch (node.type) {
    case 'FunctionDeclaration':
    case 'FunctionExpression': {
      ++functionDepth;
      const out = text(node);
      --functionDepth;
      return out;
    }
    case 'BinaryExpression':
      if (!inSwf4 && RELATIONAL.has(node.operator)) {
        return `__compare(${JSON.stringify(node.operator)}, ${gen(node.left)}, ${gen(node.right)})`;
      }
      if (inSwf4 && node.operator === '+') return `__add4(${gen(node.left)}, ${gen(node.right)})`;
      if (inSwf4 && ARITHMETIC.has(node.operator)) {
        const l = `__num4(${gen(node.left)})`, r = `__num4(${gen(node.right)})`;
        return node.operator === '/' ? `__div4(${l}, ${r})` : `(${l} ${node.operator} ${r})`;
      }
      return text(node);
    case 'MemberExpression':
      return `__get(${gen(node.object)}, ${key(node)})`;
    case 'CallExpression':
      if (node.callee.type === 'MemberExpression') {
        return `__callMember(${gen(node.callee.object)}, ${key(node.callee)}, ${args(node.arguments)})`;
      }
      return `__call(${gen(node.callee)}, ${args(node.arguments)})`;
    case 'AssignmentExpression':
      if (node.left.type === 'MemberExpression') {
        const op = node.operator === '=' ? '' : node.operator.slice(0, -1);
        return `__set(${gen(node.left.object)}, ${key(node.left)}, ${JSON.stringify(op)}, ${gen(node.right)})`;
      }
      return text(node);
    case 'UnaryExpression':
      if (node.operator === 'typeof' && node.argument.type !== 'MemberExpression') {
        return `__typeof(${gen(node.argument)})`;
      }
      // falls through
    case 'UpdateExpression':
      // ++a.b, delete a.b, typeof a.b keep their member expression, its parts rewritten
      if (node.argument.type === 'MemberExpression') {
        const m = node.argument;
        const inner = `${gen(m.object)}[${key(m)}]`;
        if (node.operator === 'typeof') return `__typeof(__get(${gen(m.object)}, ${key(m)}))`;
        return node.prefix ? `${node.operator}${node.operator.length > 1 && /\w/.test(node.operator) ? ' ' : ''}${inner}`
          : `${inner}${node.operator}`;
      }
      return text(node);
    case 'NewExpression':
      return `new (${gen(node.callee)})(${node.arguments.map(gen).join(', ')})`;
    case 'ForInStatement': {
      const m = node.left;
      const left = m.type === 'MemberExpression' ? `${gen(m.object)}[${key(m)}]` : gen(m);
      return `for (${left} of __names(${gen(node.right)})) ${gen(node.body)}`;
    }
    default:
      return text(node);
    }
  }
  return gen(ast);
}

// Runs source text as the frame script of a fresh root timeline; returns the traced
// lines and, when the script stopped early, why.
function runFrameScript(source, { swfVersion = 10, timeoutMs = 5000 } = {}) {
  const swf4 = swfVersion < 5;
  const lines = [];
  const global = {};
  const context = vm.createContext(global);
  const asText = (v) => {
    if (v === undefined) return 'undefined';
    if (v === null) return 'null';
    if (global.__isRoot(v)) return '_level0';
    if (typeof v === 'number') return numberText(v);
    if (swf4 && typeof v === 'boolean') return v ? '1' : '0';
    if (typeof v === 'function') return '[type Function]';
    return String(v);
  };
  global.trace = (v) => {
    if (lines.length >= MAX_LINES) throw new Error('too many lines traced');
    lines.push(asText(v));
  };
  global.__asText = asText;
  global.__swfVersion = swfVersion;
  global.__numberText = numberText;
  for (const name of ['stop', 'play', 'gotoAndStop', 'gotoAndPlay', 'nextFrame', 'prevFrame', 'ASSetPropFlags']) {
    global[name] = () => undefined;
  }
  vm.runInContext(`
    __get = function (o, k) { return o === undefined || o === null ? undefined : o[k]; };
    __set = function (o, k, op, v) {
      if (o === undefined || o === null) return v;
      switch (op) {
      case '': return (o[k] = v);
      case '+': return (o[k] = o[k] + v);
      case '-': return (o[k] = o[k] - v);
      case '*': return (o[k] = o[k] * v);
      case '/': return (o[k] = o[k] / v);
      case '%': return (o[k] = o[k] % v);
      case '<<': return (o[k] = o[k] << v);
      case '>>': return (o[k] = o[k] >> v);
      case '>>>': return (o[k] = o[k] >>> v);
      case '&': return (o[k] = o[k] & v);
      case '|': return (o[k] = o[k] | v);
      case '^': return (o[k] = o[k] ^ v);
      }
    };
    __call = function (f, a) { return typeof f === 'function' ? f.apply(undefined, a) : undefined; };
    __callMember = function (o, k, a) {
      if (o === undefined || o === null) return undefined;
      var f = o[k];
      return typeof f === 'function' ? f.apply(o, a) : undefined;
    };
    int = function (v) { return Number(v) | 0; };
    __typeof = function (v) { return v === null ? 'null' : v === this_ ? 'movieclip' : typeof v; };
    __isRoot = function (v) { return v === this_; };
    __names = function (o) {
      var names = [];
      if (o === undefined || o === null || typeof o !== 'object' && typeof o !== 'function' ||
          o instanceof String || o instanceof Number || o instanceof Boolean) return names;
      var seen = {};
      for (var level = o; level !== null; level = Object.getPrototypeOf(level)) {
        var own = Object.keys(level).filter(function (k) { return !seen[k]; });
        own.forEach(function (k) { seen[k] = true; });
        names = names.concat(own.reverse());
      }
      return names;
    };
    __num4 = function (v) {
      if (typeof v === 'number') return v;
      if (typeof v === 'boolean') return v ? 1 : 0;
      if (v !== null && (typeof v === 'object' || typeof v === 'function')) {
        v = typeof v.valueOf === 'function' ? v.valueOf() : undefined;
        if (v !== null && typeof v === 'object') return 0;
        return __num4(v);
      }
      var m = typeof v === 'string' ? /^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?/.exec(v) : null;
      return m ? parseFloat(m[0]) : 0;
    };
    __add4 = function (a, b) {
      if (typeof a !== 'string' && typeof b !== 'string') return a + b;
      return (typeof a === 'boolean' ? __asText(a) : a) + (typeof b === 'boolean' ? __asText(b) : b);
    };
    __compare = function (op, a, b) {
      if (typeof a === 'string' && typeof b === 'string') {
        // two strings compare by their characters' code points
        var x = Array.from(a), y = Array.from(b), i = 0;
        while (i < x.length && i < y.length && x[i] === y[i]) ++i;
        var order = i < x.length && i < y.length ? x[i].codePointAt(0) - y[i].codePointAt(0) : x.length - y.length;
        return op === '<' ? order < 0 : op === '>' ? order > 0 : op === '<=' ? order <= 0 : order >= 0;
      }
      return op === '<' ? a < b : op === '>' ? a > b : op === '<=' ? a <= b : a >= b;
    };
    __div4 = function (a, b) { return b === 0 ? '#ERROR#' : a / b; };

    _root = this; _level0 = this; __global = {};
    if (__swfVersion >= 6) _global = __global;
    (function () {
      var asText = __asText, numberText = __numberText;
      var numberToString = Number.prototype.toString;
      Number.prototype.toString = function (radix) {
        return radix === undefined || radix === 10 ? numberText(this.valueOf()) : numberToString.call(this, radix);
      };
      Array.prototype.join = function (sep) {
        var out = '', s = sep === undefined ? ',' : String(sep);
        for (var i = 0; i < this.length; ++i) out += (i ? s : '') + asText(this[i]);
        return out;
      };
      Array.prototype.toString = function () { return this.join(','); };
      Function.prototype.toString = function () { return '[type Function]'; };
      // a negative length counts from the end of the string; a stretch that would
      // reach the end that way is empty
      var substr = String.prototype.substr;
      String.prototype.substr = function (start, length) {
        var s = String(this), n = Number(length);
        if (length === undefined || !(n < 0)) return substr.call(s, start, length);
        var from = Math.trunc(Number(start)) || 0;
        if (from < 0) from = Math.max(s.length + from, 0);
        var count = Math.trunc(n) + s.length;
        return from + count >= s.length ? '' : substr.call(s, from, count);
      };
    })();
    __scope = new Proxy({}, {
      has: function (t, k) { return typeof k === 'string' && !(k in this_); },
      get: function (t, k) { return typeof k === 'string' && k in __global ? __global[k] : undefined; },
      set: function (t, k, v) { if (k in __global) __global[k] = v; else this_[k] = v; return true; }
    });
    var this_ = this;
    // Function(v) is a cast: v itself; with no value, a new object of no class
    Function = (function (jsFunction) {
      var cast = function (v) {
        if (arguments.length) return v;
        var o = Object.create(null);
        Object.defineProperty(o, 'toString', { value: function () { return '[type Object]'; } });
        return o;
      };
      cast.prototype = jsFunction.prototype;
      return cast;
    })(Function);
    Number = (function (jsNumber) {
      var convert = function (v) {
        if (__swfVersion < 5) return __num4(v);
        if (v === undefined || v === null) return __swfVersion < 7 ? 0 : NaN;
        if (typeof v !== 'string') return jsNumber(v);
        if (__swfVersion === 5 && /^\\s*[-+]?0[xX]/.test(v) || /^\\s*[-+]?Infinity/.test(v)) return NaN;
        var octal = /^\\s*([-+]?)0([0-7]+)\\s*$/.exec(v);
        if (__swfVersion >= 6 && octal) return (octal[1] === '-' ? -1 : 1) * parseInt(octal[2], 8);
        return jsNumber(v);
      };
      var playerNumber = function (v) {
        var n = arguments.length ? convert(v) : 0;
        return this instanceof playerNumber ? new jsNumber(n) : n;
      };
      playerNumber.prototype = jsNumber.prototype;
      ['NaN', 'POSITIVE_INFINITY', 'NEGATIVE_INFINITY', 'MAX_VALUE', 'MIN_VALUE'].forEach(function (k) {
        playerNumber[k] = jsNumber[k];
      });
      return playerNumber;
    })(Number);
  `, context);
  let error = '';
  let script;
  try {
    script = rewrite(source, swf4);
  } catch (e) {
    return { lines, error: `SyntaxError: ${e.message}` };
  }
  try {
    vm.runInContext(`with (__scope) {\n${script}\n}`, context, { timeout: timeoutMs, filename: 'frame1.as' });
  } catch (e) {
    // A value the script threw and nothing caught ends the frame script, as in the
    // player; an error of the engine (no such function, a timeout) is the shim's.
    const engineError = e !== null && typeof e === 'object' && typeof e.stack === 'string';
    if (engineError) {
      error = e.code === 'ERR_SCRIPT_EXECUTION_TIMEOUT' ? `still running after ${timeoutMs} ms`
        : `${e.name ? e.name : 'Error'}: ${e.message ? e.message : e}`;
    }
  }
  return { lines, error };
}

module.exports = { runFrameScript, numberText };
