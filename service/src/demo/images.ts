import { PNG } from "pngjs";

/**
 * Pictures for the demo library, drawn here so that no image has to be shipped or fetched: a
 * diagonal gradient between two colours with a few soft discs, as a PNG. Each is served at
 * `/demo/images/<name>.png` by the service itself.
 */
interface DemoImage {
  width: number;
  height: number;
  from: [number, number, number];
  to: [number, number, number];
}

const wide = (from: DemoImage["from"], to: DemoImage["to"]): DemoImage => ({ width: 960, height: 540, from, to });
const square = (from: DemoImage["from"], to: DemoImage["to"]): DemoImage => ({ width: 256, height: 256, from, to });

export const DEMO_IMAGES: Record<string, DemoImage> = {
  "inbox-dawn": wide([255, 183, 94], [237, 100, 166]),
  "harbour-blue": wide([32, 90, 167], [110, 204, 226]),
  "forest-path": wide([34, 94, 63], [168, 213, 120]),
  "night-desk": wide([28, 30, 60], [99, 72, 160]),
  "paper-stack": wide([238, 226, 200], [170, 140, 100]),
  "video-poster": wide([20, 20, 20], [200, 40, 40]),
  "avatar-social": square([90, 70, 200], [60, 180, 220]),
  "avatar-videos": square([200, 40, 40], [250, 150, 60]),
  "cover-radio": { width: 512, height: 512, from: [20, 110, 120], to: [250, 200, 90] },
  "cover-screencasts": { width: 512, height: 512, from: [60, 30, 110], to: [240, 90, 120] },
  // The picture of the video episode, 16:9 at a size a short clip encodes quickly.
  "clip-frame": { width: 640, height: 360, from: [30, 60, 140], to: [230, 120, 60] },
};

const cache = new Map<string, Buffer>();

function draw({ width, height, from, to }: DemoImage): Buffer {
  const png = new PNG({ width, height });
  const discs = [
    { x: width * 0.72, y: height * 0.35, r: Math.min(width, height) * 0.22 },
    { x: width * 0.25, y: height * 0.7, r: Math.min(width, height) * 0.14 },
  ];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const t = (x / width + y / height) / 2;
      const light = discs.some((d) => (x - d.x) ** 2 + (y - d.y) ** 2 < d.r ** 2) ? 40 : 0;
      const i = (y * width + x) * 4;
      for (let c = 0; c < 3; c++) png.data[i + c] = Math.min(255, Math.round(from[c] + (to[c] - from[c]) * t) + light);
      png.data[i + 3] = 255;
    }
  }
  return PNG.sync.write(png);
}

/** The PNG bytes of a demo picture, or null for a name that is not one. */
export function demoImage(name: string): Buffer | null {
  const spec = Object.hasOwn(DEMO_IMAGES, name) ? DEMO_IMAGES[name] : undefined;
  if (!spec) return null;
  let png = cache.get(name);
  if (!png) {
    png = draw(spec);
    cache.set(name, png);
  }
  return png;
}
