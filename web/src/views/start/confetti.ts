// A short burst of confetti drawn on a canvas that covers its container. Nothing is drawn when the user
// asks for reduced motion.

const COLORS = ['#5b5bd6', '#8b8bf5', '#30a46c', '#f5a623', '#e5484d', '#3e9fe0'];
const DURATION = 1800;

interface Piece {
  x: number;
  y: number;
  vx: number;
  vy: number;
  size: number;
  angle: number;
  spin: number;
  color: string;
}

export function reducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Plays one burst on the canvas; resolves when it is over. A new burst on the same canvas stops the last. */
export function playConfetti(canvas: HTMLCanvasElement, count = 120): Promise<void> {
  const running = (canvas as unknown as { _confetti?: () => void })._confetti;
  running?.();
  const context = canvas.getContext('2d');
  if (!context || reducedMotion()) return Promise.resolve();

  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  context.scale(ratio, ratio);

  const pieces: Piece[] = Array.from({ length: count }, () => ({
    x: width / 2 + (Math.random() - 0.5) * width * 0.2,
    y: height * 0.35,
    vx: (Math.random() - 0.5) * 9,
    vy: -4 - Math.random() * 7,
    size: 5 + Math.random() * 5,
    angle: Math.random() * Math.PI,
    spin: (Math.random() - 0.5) * 0.3,
    color: COLORS[Math.floor(Math.random() * COLORS.length)],
  }));

  return new Promise((resolve) => {
    let frame = 0;
    const start = performance.now();
    const stop = () => {
      cancelAnimationFrame(frame);
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.clearRect(0, 0, canvas.width, canvas.height);
      delete (canvas as unknown as { _confetti?: () => void })._confetti;
      resolve();
    };
    (canvas as unknown as { _confetti?: () => void })._confetti = stop;

    const draw = (now: number) => {
      const elapsed = now - start;
      if (elapsed > DURATION) return stop();
      context.clearRect(0, 0, width, height);
      context.globalAlpha = Math.min(1, (DURATION - elapsed) / 400);
      for (const p of pieces) {
        p.vy += 0.25;
        p.vx *= 0.99;
        p.x += p.vx;
        p.y += p.vy;
        p.angle += p.spin;
        context.save();
        context.translate(p.x, p.y);
        context.rotate(p.angle);
        context.fillStyle = p.color;
        context.fillRect(-p.size / 2, -p.size / 4, p.size, p.size / 2);
        context.restore();
      }
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
  });
}
