// The images and sounds under "/img/": served with their types, the icon sizes as named, and
// the avatar video and the welcome sound decodable by Chromium with their designed lengths.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServe, launchBrowser } from './lib/harness.mjs';

let srv;
let browser;
before(async () => { srv = await startServe(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await srv?.close(); });

// Width and height from a PNG's header chunk.
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test('icons, logos, the avatar and the sounds are served with their types and sizes', async () => {
  const files = [
    ['app-16.png', 'image/png', [16, 16]], ['app-32.png', 'image/png', [32, 32]],
    ['app-48.png', 'image/png', [48, 48]], ['app-64.png', 'image/png', [64, 64]],
    ['app-128.png', 'image/png', [128, 128]], ['app-256.png', 'image/png', [256, 256]],
    ['avatar.jpg', 'image/jpeg'], ['logo.png', 'image/png'], ['logo-dark.png', 'image/png'],
    ['favicon.ico', 'image/'], ['globe.svg', 'image/svg+xml'],
    ['avatar.mp4', 'video/mp4'], ['welcome.mp3', 'audio/mpeg'],
  ];
  for (const [name, type, size] of files) {
    const res = await fetch(`${srv.url}/img/${name}`);
    assert.equal(res.status, 200, name);
    assert.ok(res.headers.get('content-type').startsWith(type), `${name}: ${res.headers.get('content-type')}`);
    const bytes = Buffer.from(await res.arrayBuffer());
    if (size) assert.deepEqual(pngSize(bytes), size, name);
    // The video's poster: the pages name it .jpg, so it has to be one.
    if (name === 'avatar.jpg') assert.deepEqual([...bytes.subarray(0, 3)], [0xff, 0xd8, 0xff], name);
    if (name === 'avatar.mp4') assert.ok(bytes.length < 300 * 1024, `${name} is ${bytes.length} bytes`);
    if (name === 'welcome.mp3') assert.ok(bytes.length < 60 * 1024, `${name} is ${bytes.length} bytes`);
  }
});

test('Chromium shows the avatar poster and plays the avatar video and the welcome sound', async () => {
  const page = await browser.newPage();
  await page.route('**/media-bare', (route) => route.fulfill({ contentType: 'text/html', body: '<!DOCTYPE html><body></body>' }));
  await page.goto(`${srv.url}/media-bare`);
  const media = await page.evaluate(async () => {
    const meta = (el, src) => new Promise((resolve) => {
      el.onloadedmetadata = () => resolve({ duration: el.duration, width: el.videoWidth || 0 });
      el.onerror = () => resolve({ error: el.error && el.error.code });
      setTimeout(() => resolve({ error: 'no metadata in 15 s' }), 15000);
      el.src = src;
    });
    const picture = (src) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve({ width: img.naturalWidth, height: img.naturalHeight });
      img.onerror = () => resolve({ error: 'not decoded' });
      img.src = src;
    });
    return {
      poster: await picture('/img/avatar.jpg'),
      video: await meta(document.createElement('video'), '/img/avatar.mp4'),
      sound: await meta(new Audio(), '/img/welcome.mp3'),
    };
  });
  assert.deepEqual(media.poster, { width: 256, height: 256 }, JSON.stringify(media));
  assert.equal(media.video.width, 256, JSON.stringify(media));
  assert.ok(media.video.duration >= 2 && media.video.duration <= 3, `video ${media.video.duration} s`);
  assert.ok(media.sound.duration >= 0.7 && media.sound.duration <= 1.5, `sound ${media.sound.duration} s`);
  await page.close();
});
