// A capture reader written from docs/capture-format.md alone, to hold the page to its word: it
// shares no code with uego-log. Prints what `uego-log decode --all [--clock WHICH]` prints, a
// line "--", then the fields of `uego-log info --json` that the page defines, one "name value" a
// line (the value as the JSON has it), the lines of `uego-log info` it defines as "info LINE",
// and last "warning TEXT" when the page says something is left out.
//   node doc_reader.js CAPTURE [--clock start|wall|utc|recorded]
'use strict';
const fs = require('fs');

const data = fs.readFileSync(process.argv[2]);
const clockArg = process.argv[3] === '--clock' ? process.argv[4] : 'start';
const fail = (why) => {
  process.stderr.write(`doc_reader: ${why}\n`);
  process.exit(1);
};

// CRC-32, reflected polynomial 0xEDB88320.
const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (from, to) => {
  let c = 0xffffffff;
  for (let i = from; i < to; i++) c = crcTable[(c ^ data[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

// The header.
const magic = [0x89, 0x55, 0x45, 0x47, 0x4f, 0x0d, 0x0a, 0x1a];
if (data.length < 41 || magic.some((b, i) => data[i] !== b)) fail('not a capture');
const version = data.readUInt16LE(8);
if (version !== 1 && version !== 2) fail('version');
const H = data.readUInt32LE(10);
if (H < 41 || H > data.length || crc32(0, H - 4) !== data.readUInt32LE(H - 4)) fail('header');
const headerClock = { at: 0n, wall: data.readBigInt64LE(14), offset: data.readInt32LE(22) };
const deviceLength = data.readUInt16LE(33);
const device = data.subarray(35, 35 + deviceLength);
const recorder = data.subarray(37 + deviceLength, 37 + deviceLength + data.readUInt16LE(35 + deviceLength));

// The records, trusted as the page says: up to the last matching checkpoint, then whole valid
// records that end before a run of zeros reaching the end of the file; nothing after `ended`
// but the checkpoint right after it.
let zerosFrom = data.length;
while (zerosFrom > H && data[zerosFrom - 1] === 0) zerosFrom--;
const SPAN = 3155760000000000n;
const YEARS = [-62135596800000000n, 253402300799000000n];
// A record is read field by field: the first field the file ends inside makes it 'cut', the
// first out of range 'invalid'.
const varint = (at) => {
  let v = 0n;
  for (let i = 0; i < 9; i++) {
    if (at + i >= data.length) return 'cut';
    const b = data[at + i];
    v |= BigInt(b & 0x7f) << BigInt(7 * i);
    if ((b & 0x80) === 0) return [v, at + i + 1];
  }
  return 'invalid';
};
const parse = (at, before) => {
  const tag = data[at];
  if (tag >= 0x80) {
    if (at + 1 >= data.length) return 'cut';
    const time = before + BigInt(((tag & 15) << 8) | data[at + 1]);
    if (time > SPAN) return 'invalid';
    const n = ((tag >> 4) & 7) + 1;
    if (at + 2 + n > data.length) return 'cut';
    return { kind: 'bytes', time, bytes: data.subarray(at + 2, at + 2 + n), end: at + 2 + n };
  }
  if (tag < 1 || tag > (version >= 2 ? 4 : 3)) return 'invalid';
  const d = varint(at + 1);
  if (typeof d === 'string') return d;
  const [delta, p] = d;
  const time = before + delta;
  if (time > SPAN) return 'invalid';
  if (tag === 1) {
    const n = varint(p);
    if (typeof n === 'string') return n;
    if (n[0] < 1n || n[0] > 65535n) return 'invalid';
    if (n[1] + Number(n[0]) > data.length) return 'cut';
    return { kind: 'bytes', time, bytes: data.subarray(n[1], n[1] + Number(n[0])), end: n[1] + Number(n[0]) };
  }
  if (tag === 2) {
    if (p >= data.length) return 'cut';
    if (data[p] < 1 || data[p] > 4) return 'invalid';
    return { kind: 'event', time, event: ['', 'opened', 'lost', 'reopened', 'ended'][data[p]], end: p + 1 };
  }
  if (tag === 4) {
    if (p + 8 > data.length) return 'cut';
    const wall = data.readBigInt64LE(p);
    if (wall < YEARS[0] || wall > YEARS[1]) return 'invalid';
    if (p + 12 > data.length) return 'cut';
    const offset = data.readInt32LE(p + 8);
    if (offset < -86400 || offset > 86400) return 'invalid';
    return { kind: 'clock', time, wall, offset, end: p + 12 };
  }
  if (p + 4 > data.length) return 'cut';
  return { kind: 'checkpoint', time, crcEnd: p, crc: data.readUInt32LE(p), end: p + 4 };
};

const trusted = [];
let pending = [];
let coveredFrom = H;
let at = H;
let time = 0n;
let ended = false;
let closed = false;
let stop = null;
while (at < data.length) {
  const r = parse(at, time);
  if (typeof r === 'string') {
    stop = r;
    break;
  }
  if (closed || (ended && r.kind !== 'checkpoint')) {
    stop = 'ended';
    break;
  }
  if (r.kind === 'checkpoint') {
    if (crc32(coveredFrom, r.crcEnd) !== r.crc) {
      pending = [];
      stop = 'mismatch';
      break;
    }
    trusted.push(...pending, r);
    pending = [];
    coveredFrom = r.end;
    closed = ended;
  } else {
    pending.push(r);
    if (r.kind === 'event' && r.event === 'ended') ended = true;
  }
  time = r.time;
  at = r.end;
}
for (const r of pending) if (r.end <= zerosFrom) trusted.push(r);
const trustedEnd = trusted.length > 0 ? trusted[trusted.length - 1].end : H;
let warning = null;
if (trustedEnd < data.length) {
  const reasons = {
    cut: 'the last record is cut short',
    invalid: 'not a valid record',
    mismatch: 'a checkpoint does not match the records before it',
    ended: 'the recording ended before them',
  };
  const zeros = data[data.length - 1] === 0 && stop !== 'mismatch' && stop !== 'ended';
  const why = zeros ? 'the file ends in zero bytes, as a power cut leaves' : reasons[stop];
  warning = `${data.length - trustedEnd} bytes from offset ${trustedEnd} left out: ${why}`;
}
let endTime = 0n;
for (const r of trusted) endTime = r.time;

// The frame layer. Each row notes the clock setting in force where it is found in the records.
const GAP = 549254n;
const rows = [];
const offline = [];
let setting = headerClock;
let lastSetting = headerClock;
const row = (time, status, bytes) => rows.push({ time, status, bytes: Array.from(bytes), setting });
let open = [];
let lastByte = null;
let byteCount = 0;
let silentFrom = null; // the line's first opening, when it came before the first byte
const silence = (from, to) => {
  if (to - from > GAP) offline.push([from + GAP, to]);
};
const cut = (t) => {
  if (open.length > 0) row(t, 'cut', open);
  open = [];
};
// A pause past the gap cuts the open frame at the gap, before anything later.
const cutAtGap = (t) => {
  if (open.length > 0 && t - lastByte > GAP) cut(lastByte + GAP);
};
for (const r of trusted) {
  cutAtGap(r.time);
  if (r.kind === 'clock') {
    setting = { at: r.time, wall: r.wall, offset: r.offset };
    lastSetting = setting;
  } else if (r.kind === 'event') {
    if (r.event !== 'opened') cut(r.time);
    if (r.event === 'opened' && silentFrom === null && lastByte === null) silentFrom = r.time;
    row(r.time, r.event, []);
  } else if (r.kind === 'bytes') {
    for (const b of r.bytes) {
      byteCount++;
      silence(lastByte === null ? (silentFrom ?? 0n) : lastByte, r.time);
      lastByte = r.time;
      if (open.length === 0) {
        if (b === 0x22) open.push(b);
        else row(r.time, 'garbage', [b]);
        continue;
      }
      open.push(b);
      if (open.length < 4) continue;
      const ok = (open[0] + open[1] + open[2] + open[3]) % 256 === 0xff && open[1] !== 0x22;
      row(r.time, ok ? 'ok' : 'refused', open);
      open = [];
    }
  }
}
if (lastByte !== null && lastByte > endTime) endTime = lastByte;
cutAtGap(endTime);
cut(endTime);
silence(lastByte === null ? (silentFrom ?? 0n) : lastByte, endTime);

const warmup = [];
let warm = null;
const closeWarm = (until) => {
  if (warm === null) return;
  const to = until < warm + GAP ? until : warm + GAP;
  const last = warmup[warmup.length - 1];
  if (last && last[1] >= warm) last[1] = last[1] > to ? last[1] : to;
  else warmup.push([warm, to]);
  warm = null;
};
for (const r of rows) {
  if (r.status !== 'ok') continue;
  closeWarm(r.time);
  if (r.bytes[1] === 0xfe) warm = r.time;
}
closeWarm(endTime);

// Numbers and times. BigInt division truncates: the page's rounding is a floor.
const floorDiv = (a, b) => (a >= 0n ? a / b : -((-a + b - 1n) / b));
const ms = (us) => floorDiv(us + 500n, 1000n);
const seconds = (us) => {
  const m = ms(us);
  return `${m / 1000n}.${String(m % 1000n).padStart(3, '0')}`;
};
const pad = (n, w) => String(n).padStart(w, '0');
// Time t on a setting, in its offset to the nearest minute (a half away from zero), or in UTC;
// '' outside the years 1 to 9999.
const wallText = (s, t, utc) => {
  const offset = utc ? 0 : s.offset;
  const minutes = Math.trunc((offset + (offset >= 0 ? 30 : -30)) / 60);
  const local = ms(s.wall + (t - s.at) + BigInt(minutes) * 60000000n);
  if (local < -62135596800000n || local > 253402300799999n) return '';
  const d = new Date(Number(local));
  const date = `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1, 2)}-${pad(d.getUTCDate(), 2)}`;
  const time = `${pad(d.getUTCHours(), 2)}:${pad(d.getUTCMinutes(), 2)}:${pad(d.getUTCSeconds(), 2)}`;
  const size = Math.abs(minutes);
  const zone = utc ? 'Z' : `${minutes < 0 ? '-' : '+'}${pad(Math.trunc(size / 60), 2)}:${pad(size % 60, 2)}`;
  return `${date}T${time}.${pad(d.getUTCMilliseconds(), 3)}${zone}`;
};
const rowTime = (r) => {
  if (clockArg === 'start') return seconds(r.time);
  if (clockArg === 'recorded') return wallText(r.setting, r.time, false);
  return wallText(lastSetting, r.time, clockArg === 'utc');
};
// Outside texts: in JSON, '"' and '\\' after a backslash, control characters and bytes that are
// not UTF-8 as \u00XX of the byte; in text, control characters and bytes not UTF-8 as '?'.
const utf8Length = (b, i) => {
  const c = b[i];
  const len = c < 0x80 ? 1 : (c & 0xe0) === 0xc0 ? 2 : (c & 0xf0) === 0xe0 ? 3 : (c & 0xf8) === 0xf0 ? 4 : 0;
  if (len === 0 || i + len > b.length) return 0;
  let code = len === 1 ? c : c & (0x7f >> len);
  for (let k = 1; k < len; k++) {
    if ((b[i + k] & 0xc0) !== 0x80) return 0;
    code = (code << 6) | (b[i + k] & 0x3f);
  }
  if (code < [0, 0, 0x80, 0x800, 0x10000][len] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
  return len;
};
const jsonText = (b) => {
  let out = '"';
  for (let i = 0; i < b.length; ) {
    const c = b[i];
    const len = utf8Length(b, i);
    if (c === 0x22 || c === 0x5c) out += '\\' + String.fromCharCode(c);
    else if (len === 0 || c < 0x20 || c === 0x7f) out += '\\u' + c.toString(16).padStart(4, '0');
    else {
      out += b.subarray(i, i + len).toString('utf8');
      i += len;
      continue;
    }
    i++;
  }
  return out + '"';
};
const printable = (b) => {
  let out = '';
  for (let i = 0; i < b.length; ) {
    const len = utf8Length(b, i);
    const control = len === 1 ? b[i] < 0x20 || b[i] === 0x7f : len === 2 && b[i] === 0xc2 && b[i + 1] < 0xa0;
    if (len === 0 || control) {
      out += '?';
      i += len === 0 ? 1 : len;
    } else {
      out += b.subarray(i, i + len).toString('utf8');
      i += len;
    }
  }
  return out;
};
const tenthsText = (t) => `${Math.floor(t / 10)}.${t % 10}`;
const hex = (bytes) => bytes.map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
const out = [`${clockArg === 'start' ? 'time_s' : 'time'},afr,lambda,supply_v,warmup,status,bytes`];
let low = null;
let high = null;
let sum = 0;
let readings = 0;
const counts = { ok: 0, refused: 0, cut: 0, garbage: 0 };
for (const r of rows) {
  if (r.status in counts) counts[r.status]++;
  let numbers = ',,,,';
  if (r.status === 'ok') {
    const supply = Math.floor((64 * r.bytes[2] + 51) / 102);
    if (r.bytes[1] === 0xfe) {
      numbers = `,,,${tenthsText(supply)},1`;
    } else {
      const afr = Math.min(220, Math.max(100, r.bytes[1]));
      const lambda = Math.floor((afr * 100) / 147);
      numbers = `,${tenthsText(afr)},${Math.floor(lambda / 100)}.${String(lambda % 100).padStart(2, '0')},${tenthsText(supply)},0`;
      low = low === null || afr < low ? afr : low;
      high = high === null || afr > high ? afr : high;
      sum += afr;
      readings++;
    }
  }
  out.push(`${rowTime(r)}${numbers},${r.status},${hex(r.bytes)}`);
}
const total = (spans) => spans.reduce((s, [from, to]) => s + (to - from), 0n);
out.push('--');
const setWhileRecording =
  lastSetting.at !== 0n || lastSetting.wall !== headerClock.wall || lastSetting.offset !== headerClock.offset;
const start = wallText(lastSetting, 0n, false);
const recordedStart = wallText(headerClock, 0n, false);
const orNull = (text) => (text === '' ? 'null' : `"${text}"`);
const startLine = (text) => (text === '' ? 'not in the years 1 to 9999 on this clock' : text);
out.push(`start ${orNull(start)}`);
out.push(`start_unix_us ${lastSetting.wall - lastSetting.at}`);
out.push(`utc_offset_s ${lastSetting.offset}`);
if (setWhileRecording) {
  out.push(`recorded_start ${orNull(recordedStart)}`);
  out.push(`recorded_start_unix_us ${headerClock.wall}`);
}
out.push(`device ${jsonText(device)}`);
out.push(`recorder ${jsonText(recorder)}`);
out.push(`duration_s ${seconds(endTime)}`);
out.push(`ended ${trusted.some((r) => r.kind === 'event' && r.event === 'ended')}`);
out.push(`bytes ${byteCount}`);
out.push(`frames_accepted ${counts.ok}`);
out.push(`frames_refused ${counts.refused}`);
out.push(`frames_cut ${counts.cut}`);
out.push(`garbage_bytes ${counts.garbage}`);
out.push(`offline_spans ${offline.length}`);
out.push(`offline_s ${seconds(total(offline))}`);
out.push(`warmup_s ${seconds(total(warmup))}`);
// The mean of the tenths to the nearest hundredth, an exact half upward.
const mean = (BigInt(sum) * 20n + BigInt(readings)) / (2n * BigInt(readings || 1));
const meanText = `${mean / 100n}.${String(mean % 100n).padStart(2, '0')}`;
if (readings > 0) {
  out.push(`afr_lowest ${tenthsText(low)}`);
  out.push(`afr_mean ${meanText}`);
  out.push(`afr_highest ${tenthsText(high)}`);
}
out.push(`info start      ${startLine(start)}`);
if (setWhileRecording)
  out.push(`info clock      set while recording; the start as the clock then read: ${startLine(recordedStart)}`);
out.push(`info device     ${printable(device)} (${data.readUInt32LE(26)} ${data[30]}${String.fromCharCode(data[31])}${data[32]})`);
out.push(`info recorder   ${recorder.length === 0 ? 'unknown' : printable(recorder)}`);
if (readings > 0)
  out.push(`info air-fuel   ${tenthsText(low)} lowest, ${meanText} mean, ${tenthsText(high)} highest`);
if (warning !== null) out.push(`warning ${warning}`);
process.stdout.write(out.join('\n') + '\n');
