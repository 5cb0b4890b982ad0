// Reads an MLG log with the npm package mlg-converter, which nobody here wrote: prints each
// record's values as the package's own formatter shows them (a bit field, which it reads with
// no scale of its own, as its unsigned value), then the record's own timestamp
// (comma-separated), a line "--", then the package's conversion of the whole log to the
// tab-separated text layout.
'use strict';
const fs = require('fs');
const { Parser, Formatter } = require('mlg-converter');

const b = fs.readFileSync(process.argv[2]);
const parsed = new Parser(b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength)).parse();
const lines = [];
for (const record of parsed.records) {
  if (record.type !== 'field') continue;
  const values = parsed.fields.map((f) => (f.displayStyle === 'bits'
    ? String(record[f.name])
    : ((record[f.name] + f.transform) * f.scale).toFixed(f.digits)));
  lines.push(values.concat([String(record.timestamp)]).join(','));
}
lines.push('--');
process.stdout.write(lines.join('\n') + '\n' + new Formatter(parsed).toMSL());
