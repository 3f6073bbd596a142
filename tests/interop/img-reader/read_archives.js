// Lists and reads every entry of VER2 archives through @majesticfudgie/img-reader, an IMG reader
// that Korvex did not write, so that the tests can hold what it sees against what Korvex lists and
// extracts.
//
//   node read_archives.js MODULES_DIR ARCHIVE...
//
// For each archive, one line "archive<TAB>COUNT" (or "error<TAB>MESSAGE" when the reader refuses it),
// then one line per record in directory order:
//   slot offset streamingSize storedSize nameHex dataHex      (tab-separated)
// nameHex is the name as the reader decodes it, in UTF-8; dataHex is what the reader's readFile gives
// for that name ("-" for nothing). The reader reads the size field as two 16-bit halves, as the
// games do, and readFile answers with the first record of a name.
'use strict';

const fs = require('fs');
const path = require('path');

const [modulesDir, ...archives] = process.argv.slice(2);
if (!modulesDir || archives.length === 0) {
  process.stderr.write('usage: node read_archives.js MODULES_DIR ARCHIVE...\n');
  process.exit(2);
}
const IMGReader = require(path.join(modulesDir, '@majesticfudgie', 'img-reader')).default;

// The reader reports its progress on the console; only this script's lines belong on stdout.
console.log = () => {};

const out = [];
for (const archive of archives) {
  let reader;
  try {
    reader = new IMGReader(fs.readFileSync(archive));
  } catch (e) {
    out.push(`error\t${String(e.message).replace(/\s+/g, ' ')}`);
    continue;
  }
  out.push(`archive\t${reader.entries.length}`);
  reader.entries.forEach((entry, slot) => {
    const data = reader.readFile(entry.fileName);
    out.push([slot, entry.offset, entry.streamingSize, entry.storedSize,
              Buffer.from(entry.fileName, 'utf8').toString('hex'),
              data === null ? '-' : data.toString('hex')].join('\t'));
  });
}
fs.writeSync(1, out.join('\n') + '\n');
