// Sounds: the welcome sound at start and short tones synthesised in the page.

// Each kind is a list of notes: [frequency Hz, start s, length s].
const SOUND_NOTES = {
  lead: [[660, 0, 0.12], [880, 0.13, 0.12], [1175, 0.26, 0.2]],
  save: [[740, 0, 0.09], [988, 0.08, 0.12]],
  sale: [[523, 0, 0.12], [659, 0.11, 0.12], [784, 0.22, 0.12], [1047, 0.33, 0.28]],
  delete: [[420, 0, 0.1], [300, 0.1, 0.16]],
  error: [[220, 0, 0.16], [196, 0.17, 0.22]],
  remind: [[880, 0, 0.14], [880, 0.22, 0.14], [1175, 0.44, 0.2]],
  dialog: [[1046, 0, 0.06]],
  click: [[1400, 0, 0.03]],
};

let soundCtx = null;

function soundSettings() {
  const s = readStored(KEY_SOUND, {});
  return { on: s.on !== false, vol: Math.min(1, Math.max(0, numberOr(s.vol, 0.6))) };
}

function setSoundSettings(on, vol) {
  localStorage.setItem(KEY_SOUND, JSON.stringify({ on: !!on, vol: Math.min(1, Math.max(0, vol)) }));
}

function playSound(kind) {
  const notes = SOUND_NOTES[kind];
  const s = soundSettings();
  if (!notes || !s.on || s.vol <= 0) return;
  try {
    if (!soundCtx) soundCtx = new (window.AudioContext || window.webkitAudioContext)();
    if (soundCtx.state === 'suspended') soundCtx.resume();
    const t0 = soundCtx.currentTime + 0.01;
    for (const [freq, start, len] of notes) playTone(freq, t0 + start, len, s.vol * 0.25);
  } catch (e) {
    // no sound on this computer
  }
}

function playTone(freq, at, len, gainValue) {
  const osc = soundCtx.createOscillator();
  const gain = soundCtx.createGain();
  osc.type = 'sine';
  osc.frequency.value = freq;
  gain.gain.setValueAtTime(0.0001, at);
  gain.gain.exponentialRampToValueAtTime(gainValue, at + 0.015);
  gain.gain.exponentialRampToValueAtTime(0.0001, at + len);
  osc.connect(gain).connect(soundCtx.destination);
  osc.start(at);
  osc.stop(at + len + 0.02);
}

function playWelcome() {
  const s = soundSettings();
  if (!s.on) return;
  try {
    const a = new Audio('/img/welcome.mp3');
    a.volume = s.vol;
    const p = a.play();
    if (p && p.catch) p.catch(() => {});
  } catch (e) {
    // the sound is a nicety
  }
}
