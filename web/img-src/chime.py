# The welcome chime: four bell-like notes of a rising major chord (C6 E6 G6 C7), each a sine
# with a quieter octave partial and an exponential decay, 90 ms apart. Writes a mono WAV.
import math, struct, sys, wave

RATE = 44100
LENGTH = 1.1
NOTES = [(1046.50, 0.00), (1318.51, 0.09), (1567.98, 0.18), (2093.00, 0.27)]

samples = [0.0] * int(RATE * LENGTH)
for freq, start in NOTES:
    first = int(start * RATE)
    for n in range(len(samples) - first):
        t = n / RATE
        attack = min(1.0, t / 0.004)
        env = attack * math.exp(-t * 5.0)
        v = math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(4 * math.pi * freq * t) * math.exp(-t * 9)
        samples[first + n] += 0.22 * env * v
tail = int(0.08 * RATE)
for n in range(tail):
    samples[-tail + n] *= 1 - n / tail
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes(b''.join(struct.pack('<h', int(max(-1, min(1, s)) * 32767)) for s in samples))
