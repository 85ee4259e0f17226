// Screenshots of an X display for the Wine tests: xwd's dump read into RGB rows, and a PNG
// writer for keeping them with the test artefacts.
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { deflateSync, crc32 } from 'node:zlib';

// The whole screen of `display` (":N") as { width, height, rgb } with 3 bytes per pixel.
export function grabScreen(display) {
  const r = spawnSync('xwd', ['-root', '-silent', '-display', display], { maxBuffer: 64 << 20 });
  if (r.status !== 0) throw new Error(`xwd: ${r.stderr}`);
  const d = r.stdout;
  const field = (i) => d.readUInt32BE(i * 4);
  const headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
  const bitsPerPixel = field(11), bytesPerLine = field(12), colors = field(19);
  if (bitsPerPixel !== 24 && bitsPerPixel !== 32) throw new Error(`xwd: ${bitsPerPixel} bits per pixel`);
  const step = bitsPerPixel / 8, start = headerSize + colors * 12;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = start + y * bytesPerLine + x * step;
      // Least significant byte first: blue, green, red.
      const [b, g, red] = byteOrder === 0 ? [d[at], d[at + 1], d[at + 2]]
        : [d[at + step - 1], d[at + step - 2], d[at + step - 3]];
      rgb.set([red, g, b], (y * width + x) * 3);
    }
  }
  return { width, height, rgb };
}

export function pixel(shot, x, y) {
  const i = (y * shot.width + x) * 3;
  return [shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]];
}

export function writePng(shot, path) {
  const chunk = (type, body) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(body.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(type), body])) >>> 0);
    return Buffer.concat([len, Buffer.from(type), body, crc]);
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(shot.width, 0);
  head.writeUInt32BE(shot.height, 4);
  head.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB
  const rows = [];
  for (let y = 0; y < shot.height; y++) {
    rows.push(Buffer.from([0]), shot.rgb.subarray(y * shot.width * 3, (y + 1) * shot.width * 3));
  }
  writeFileSync(path, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', head),
    chunk('IDAT', deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0)),
  ]));
}
