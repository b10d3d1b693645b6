// Prints the entities of a .dwg file by type as LibreDWG reads them: "LINE:3 TEXT:1", or
// nothing when it cannot read the file.
import { readFileSync } from 'fs';
import { Dwg_File_Type, LibreDwg } from '@mlightcad/libredwg-web';

const wasm = new URL('./node_modules/@mlightcad/libredwg-web/wasm/', import.meta.url).pathname;
const lib = await LibreDwg.create(wasm);
const dwg = lib.dwg_read_data(readFileSync(process.argv[2]), Dwg_File_Type.DWG);
if (dwg) {
  const counts = {};
  for (const e of lib.convert(dwg).entities)
    counts[e.type] = (counts[e.type] || 0) + 1;
  console.log(Object.keys(counts).sort().map((k) => k + ':' + counts[k]).join(' '));
  lib.dwg_free(dwg);
}
