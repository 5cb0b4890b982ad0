// A capture reader written from docs/capture-format.md alone, to hold the page to its word: it
// shares no code with uego-log. Prints what `uego-log decode --all` prints, a line "--", then the
// counts of `uego-log info --json` that the page defines, one "name value" a line, and last
// "warning TEXT" when the page says something is left out.
//   node doc_reader.js CAPTURE
'use strict';
const fs = require('fs');

const data = fs.readFileSync(process.argv[2]);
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
    return { kind: 'clock', time, end: p + 12 };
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

// The frame layer.
const GAP = 549254n;
const rows = [];
const offline = [];
const row = (time, status, bytes) => rows.push({ time, status, bytes: Array.from(bytes) });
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
for (const r of trusted) {
  if (r.kind === 'event') {
    if (r.event !== 'opened') cut(r.time);
    if (r.event === 'opened' && silentFrom === null && lastByte === null) silentFrom = r.time;
    row(r.time, r.event, []);
  } else if (r.kind === 'bytes') {
    for (const b of r.bytes) {
      byteCount++;
      if (open.length > 0 && r.time - lastByte > GAP) cut(lastByte + GAP);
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

// Numbers and times.
const ms = (us) => (us + 500n) / 1000n;
const seconds = (us) => {
  const m = ms(us);
  return `${m / 1000n}.${String(m % 1000n).padStart(3, '0')}`;
};
const tenthsText = (t) => `${Math.floor(t / 10)}.${t % 10}`;
const hex = (bytes) => bytes.map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
const out = ['time_s,afr,lambda,supply_v,warmup,status,bytes'];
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
  out.push(`${seconds(r.time)}${numbers},${r.status},${hex(r.bytes)}`);
}
const total = (spans) => spans.reduce((s, [from, to]) => s + (to - from), 0n);
out.push('--');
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
if (readings > 0) {
  out.push(`afr_lowest ${tenthsText(low)}`);
  out.push(`afr_mean ${(sum / readings / 10).toFixed(2)}`);
  out.push(`afr_highest ${tenthsText(high)}`);
}
if (warning !== null) out.push(`warning ${warning}`);
process.stdout.write(out.join('\n') + '\n');
