// The page files as the editor serves them: encodings, line ends, the exact constants module
// and the two pictures' formats.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { webRoot } from "./mock-harness.mjs";

const read = (name) => readFile(path.join(webRoot, name));

test("the page's own text files are UTF-8 with CR LF line ends", async () => {
  for (const name of ["index.html", "js/constants.js"]) {
    const bytes = await read(name);
    assert.doesNotThrow(() => new TextDecoder("utf-8", { fatal: true }).decode(bytes), name);
    const text = bytes.toString("utf8");
    assert.ok(text.endsWith("\r\n"), name);
    assert.equal(text.match(/\r(?!\n)/g), null, `${name}: lone CR`);
    assert.equal(text.match(/(?<!\r)\n/g), null, `${name}: lone LF`);
    assert.notEqual(bytes[0], 0xef, `${name}: no byte order mark`);
  }
});

test("constants.js is the one-line note-name module", async () => {
  const bytes = await read("js/constants.js");
  assert.equal(bytes.length, 94);
  assert.equal(bytes.toString("utf8"),
    "export const NOTE_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];\r\n");
});

test("paper.jpg is a 964 x 598 baseline JPEG and shell.png a 586 x 733 RGBA PNG", async () => {
  const jpeg = await read("img/paper.jpg");
  assert.equal(jpeg.readUInt16BE(0), 0xffd8);
  let offset = 2, frame = null;
  while (offset < jpeg.length) {
    assert.equal(jpeg[offset], 0xff);
    const marker = jpeg[offset + 1];
    const length = jpeg.readUInt16BE(offset + 2);
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      frame = { marker, height: jpeg.readUInt16BE(offset + 5), width: jpeg.readUInt16BE(offset + 7) };
      break;
    }
    offset += 2 + length;
  }
  assert.deepEqual(frame, { marker: 0xc0, width: 964, height: 598 });

  const png = await read("img/shell.png");
  assert.equal(png.subarray(1, 4).toString("latin1"), "PNG");
  assert.equal(png.subarray(12, 16).toString("latin1"), "IHDR");
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [586, 733, 8, 6]);
});

test("the page loads only the served paths", async () => {
  const html = (await read("index.html")).toString("utf8");
  assert.match(html, /<title>Tessavine<\/title>/);
  assert.match(html, /<link rel="stylesheet" href="\/css\/tuning-panel.css">/);
  assert.match(html, /import \* as Juce from "\.\/js\/juce\/index\.js";/);
  assert.match(html, /import \{ NOTE_NAMES \} from "\.\/js\/constants\.js";/);
  assert.match(html, /import\("\.\/js\/tuning-panel\.js"\)/);
  const urls = [...html.matchAll(/(?:src|href)="([^"]+)"|url\("([^"]+)"\)|from "([^"]+)"|import\("([^"]+)"\)/g)]
    .map((m) => m.slice(1).find(Boolean));
  const served = new Set(["/css/tuning-panel.css", "img/paper.jpg", "img/shell.png", "./js/juce/index.js",
                          "./js/constants.js", "./js/tuning-panel.js"]);
  for (const url of urls) assert.ok(served.has(url), url);
  assert.equal((html.match(/<style>/g) || []).length, 1);
  assert.equal((html.match(/<script type="module">/g) || []).length, 1);
  assert.equal((html.match(/<script/g) || []).length, 1);
});
