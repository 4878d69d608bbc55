// The clocks of a game against the engine: a time control's base and
// increment, the time each side has left, and the side whose clock runs.
// Times in ms; `now` is performance.now() or a test's own.

// The time controls offered: minutes + seconds of increment a move.
export const TIME_CONTROLS = ['1+0', '3+2', '5+3', '10+5', '15+10'];

export function newClock(control) {
  const [minutes, seconds] = control.split('+').map(Number);
  const base = minutes * 60000;
  return { control, inc: seconds * 1000, left: { w: base, b: base }, running: null, since: 0, flagged: null };
}

// The time side has left at now.
export function timeLeft(clock, side, now) {
  const left = clock.left[side];
  return clock.running === side ? left - (now - clock.since) : left;
}

// Starts side's clock (no other runs).
export function startClock(clock, side, now) {
  if (clock.flagged || clock.running === side) return;
  pauseClock(clock, now);
  clock.running = side;
  clock.since = now;
}

// Stops the running clock where it stands (the page left the Play tab).
export function pauseClock(clock, now) {
  if (!clock.running) return;
  clock.left[clock.running] = timeLeft(clock, clock.running, now);
  clock.running = null;
}

// The running side has moved: its time is taken and, if its flag has not
// fallen, its increment added. Returns false when its flag had fallen.
export function pressClock(clock, now) {
  const side = clock.running;
  if (!side) return true;
  const left = timeLeft(clock, side, now);
  clock.running = null;
  if (left <= 0) {
    clock.left[side] = 0;
    clock.flagged = side;
    return false;
  }
  clock.left[side] = left + clock.inc;
  return true;
}

// The running side's flag, if it has fallen by now.
export function checkFlag(clock, now) {
  const side = clock.running;
  if (side && timeLeft(clock, side, now) <= 0) {
    clock.left[side] = 0;
    clock.running = null;
    clock.flagged = side;
  }
  return clock.flagged;
}

// "4:59", "0:09.3" under ten seconds.
export function formatClock(ms) {
  const t = Math.max(0, ms);
  const minutes = Math.floor(t / 60000);
  const seconds = (t % 60000) / 1000;
  if (t < 10000) return `${minutes}:0${(Math.floor(seconds * 10) / 10).toFixed(1)}`;
  return `${minutes}:${String(Math.floor(seconds)).padStart(2, '0')}`;
}

// The go arguments for the engine's move under the clock.
export function goArgs(clock, now) {
  const w = Math.max(1, Math.round(timeLeft(clock, 'w', now)));
  const b = Math.max(1, Math.round(timeLeft(clock, 'b', now)));
  return `wtime ${w} btime ${b} winc ${clock.inc} binc ${clock.inc}`;
}
