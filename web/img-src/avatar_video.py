# Frames of the looping avatar video: the person of avatar.svg with a paper plane circling the
# head, nearer (larger, in front) on the lower half of its orbit. Writes SVG frames to argv[1].
import math, sys

FRAMES = 60
HEAD = """
  <g fill="url(#body)">
    <circle cx="128" cy="104" r="46"/>
    <path d="M40 256 C40 196 80 164 128 164 C176 164 216 196 216 256 Z"/>
  </g>"""
TOP = """<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0.6" y2="1">
      <stop offset="0" stop-color="#EAF1FB"/><stop offset="1" stop-color="#C4D5EE"/>
    </linearGradient>
    <linearGradient id="body" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#1B4F9C"/><stop offset="1" stop-color="#02275C"/>
    </linearGradient>
  </defs>
  <rect width="256" height="256" fill="url(#sky)"/>"""

def plane(x, y, angle, scale):
    return (f'<g transform="translate({x:.2f} {y:.2f}) rotate({angle:.2f}) scale({scale:.3f})">'
            '<path d="M22 0 L-16 -10 L-2 4 Z" fill="#FFC23D"/>'
            '<path d="M22 0 L-2 4 L-8 16 Z" fill="#F29F05"/></g>')

for i in range(FRAMES):
    t = 2 * math.pi * i / FRAMES
    x, y = 128 + 84 * math.cos(t), 96 + 26 * math.sin(t)
    dx, dy = -84 * math.sin(t), 26 * math.cos(t)
    angle = math.degrees(math.atan2(dy, dx))
    front = math.sin(t) > 0
    p = plane(x, y, angle, 1.0 + 0.25 * math.sin(t))
    body = (HEAD + p) if front else (p + HEAD)
    with open(f'{sys.argv[1]}/f{i:03d}.svg', 'w') as f:
        f.write(TOP + body + '\n</svg>\n')
