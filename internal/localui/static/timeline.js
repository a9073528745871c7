// The step 3 timeline canvas: protester speed and brake, the accused car's
// lateral offset, the clip window, the incidents and the simulator playhead.
// A click or the keyboard places the chosen window marker; PageUp and
// PageDown move the window between incidents (never the accused car).
import { $, frameToTime, onThemeChange } from './studio.js';
import { simConnected, simReconciliation, simState } from './sim_poll.js';
import { wz } from './wizard_state.js';
import {
  highestFrame, windowFrames, setWindowFields, validateWindow, topClusters, clusterKey, pickCluster, windowPlacedByHand,
} from './clip_window.js';
import { schedulePlan } from './plan.js';

export const TL = { height: 190, left: 14, right: 14, top: 10, bottom: 24 };

function cssVar(name) {
  return getComputedStyle(document.documentElement).getPropertyValue('--' + name).trim();
}

function timelineLastFrame() {
  if (wz.timeline.length) return wz.timeline[wz.timeline.length - 1].frame;
  return highestFrame() || 0;
}

// timelineGeometry maps frames to canvas x positions (CSS pixels).
export function timelineGeometry(canvas) {
  const width = canvas.clientWidth || 600;
  const plotW = Math.max(1, width - TL.left - TL.right);
  const last = Math.max(1, timelineLastFrame());
  return {
    width, plotW, last, plotH: TL.height - TL.top - TL.bottom,
    x: (frame) => TL.left + (Math.max(0, Math.min(last, frame)) / last) * plotW,
  };
}

export function redrawTimeline() {
  const canvas = $('timeline');
  if (!canvas || !canvas.clientWidth) return;
  const dpr = Math.min(2, window.devicePixelRatio || 1);
  const g = timelineGeometry(canvas);
  canvas.width = Math.round(g.width * dpr);
  canvas.height = Math.round(TL.height * dpr);
  const ctx = canvas.getContext('2d');
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, g.width, TL.height);
  drawTimelineWindow(ctx, g);
  drawTimelineSeries(ctx, g);
  drawTimelineIncidents(ctx, g);
  drawTimelinePlayhead(ctx, g);
  drawTimelineAxis(ctx, g);
  describeTimeline(canvas);
}

function drawTimelineWindow(ctx, g) {
  const w = windowFrames();
  if (!(w.end > w.start)) return;
  ctx.save();
  ctx.globalAlpha = 0.16;
  ctx.fillStyle = cssVar('accent');
  ctx.fillRect(g.x(w.start), TL.top, g.x(w.end) - g.x(w.start), g.plotH);
  ctx.restore();
  // Labels on three rows so that close markers stay readable.
  const markers = [[w.start, 'START', 'ok', 12], [w.peak, 'IMPACT', 'accent', 24], [w.end, 'END', 'warn', 36]];
  ctx.font = '10px system-ui, sans-serif';
  for (const [frame, label, colour, row] of markers) {
    ctx.strokeStyle = ctx.fillStyle = cssVar(colour);
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.moveTo(g.x(frame), TL.top);
    ctx.lineTo(g.x(frame), TL.top + g.plotH);
    ctx.stroke();
    ctx.fillText(label, g.x(frame) + 3, TL.top + row);
  }
}

function plotLine(ctx, g, colour, width, valueOf) {
  ctx.strokeStyle = cssVar(colour);
  ctx.lineWidth = width;
  ctx.beginPath();
  let drawing = false;
  for (const p of wz.timeline) {
    const v = valueOf(p);
    if (v == null || !Number.isFinite(v)) {
      drawing = false;
      continue;
    }
    const y = TL.top + g.plotH * (1 - Math.max(0, Math.min(1, v)));
    if (drawing) ctx.lineTo(g.x(p.frame), y);
    else ctx.moveTo(g.x(p.frame), y);
    drawing = true;
  }
  ctx.stroke();
}

function drawTimelineSeries(ctx, g) {
  let top = 120;
  for (const p of wz.timeline) if (p.protester_kph > top) top = p.protester_kph;
  plotLine(ctx, g, 'accent', 2, (p) => (p.protester_kph == null ? null : p.protester_kph / top));
  plotLine(ctx, g, 'bad', 1.5, (p) => p.brake);
  plotLine(ctx, g, 'warn', 1.5, (p) => (p.focal_dlat_rel == null ? null : Math.min(1, Math.abs(p.focal_dlat_rel) / 100)));
}

// drawTimelineIncidents marks each detected incident's peak along the top.
function drawTimelineIncidents(ctx, g) {
  for (const c of topClusters()) {
    const x = g.x(c.peak_frame);
    ctx.fillStyle = clusterKey(c) === wz.activeClusterKey ? cssVar('accent') : cssVar('dim');
    ctx.beginPath();
    ctx.moveTo(x - 5, TL.top);
    ctx.lineTo(x + 5, TL.top);
    ctx.lineTo(x, TL.top + 8);
    ctx.closePath();
    ctx.fill();
  }
}

function drawTimelinePlayhead(ctx, g) {
  const rec = simReconciliation();
  if (!simConnected() || (rec && rec.status === 'mismatch')) return;
  ctx.save();
  ctx.setLineDash([4, 3]);
  ctx.strokeStyle = cssVar('ok');
  ctx.lineWidth = 1;
  const x = g.x(Number(simState.sim.replay_frame_num) || 0);
  ctx.beginPath();
  ctx.moveTo(x, TL.top);
  ctx.lineTo(x, TL.top + g.plotH);
  ctx.stroke();
  ctx.restore();
}

function drawTimelineAxis(ctx, g) {
  ctx.fillStyle = cssVar('dim');
  ctx.font = '11px system-ui, sans-serif';
  for (let i = 0; i < 5; i++) {
    const frame = Math.round((g.last * i) / 4);
    const text = frameToTime(frame);
    const x = g.x(frame);
    const tw = ctx.measureText(text).width;
    ctx.fillText(text, Math.max(0, Math.min(g.width - tw, x - tw / 2)), TL.height - 7);
  }
}

function describeTimeline(canvas) {
  const w = windowFrames();
  canvas.setAttribute('aria-label', 'Replay timeline: ' + topClusters().length + ' incident(s); window '
    + frameToTime(w.start) + ' to ' + frameToTime(w.end) + ', impact ' + frameToTime(w.peak));
}

// setMarkerAt places the chosen marker and keeps the window consistent.
export function setMarkerAt(target, frame) {
  const highest = highestFrame() ?? timelineLastFrame();
  let { start, peak, end } = windowFrames();
  frame = Math.max(0, Math.min(highest, Math.round(frame)));
  if (target === 'start') {
    start = frame;
    if (end <= start) end = Math.min(highest, start + 360);
    if (end <= start) start = Math.max(0, end - 120);
  } else if (target === 'end') {
    end = frame;
    if (start >= end) start = Math.max(0, end - 360);
    if (start >= end) end = Math.min(highest, start + 120);
  } else {
    peak = frame;
    if (start >= peak || end <= peak || end - start > 1800) {
      start = Math.max(0, peak - 180);
      end = Math.min(highest, peak + 150);
    }
  }
  if (target !== 'peak' && (peak < start || peak > end)) peak = Math.round((start + end) / 2);
  setWindowFields(start, peak, end);
  windowPlacedByHand();
  if (validateWindow().ok) schedulePlan(false);
}

function onTimelineClick(event) {
  const canvas = $('timeline');
  const rect = canvas.getBoundingClientRect();
  const g = timelineGeometry(canvas);
  const ratio = Math.max(0, Math.min(1, (event.clientX - rect.left - TL.left) / g.plotW));
  const highest = highestFrame() ?? g.last;
  setMarkerAt(wz.tlClickTarget, ratio * highest);
  canvas.focus();
}

// The buttons that choose the marker a click or an arrow key moves; the
// incident order buttons share their look (.tlmode) but not their job.
const TARGET_BUTTONS = '.tlmode[data-target]';

function chooseTimelineTarget(target) {
  wz.tlClickTarget = target;
  for (const b of document.querySelectorAll(TARGET_BUTTONS)) b.classList.toggle('active', b.dataset.target === target);
}

// stepCluster picks the previous or next incident after the current one.
function stepCluster(direction) {
  const clusters = [...topClusters()].sort((a, b) => a.peak_frame - b.peak_frame);
  if (!clusters.length) return;
  const current = clusters.findIndex((c) => clusterKey(c) === wz.activeClusterKey);
  let next;
  if (current < 0) {
    const peak = windowFrames().peak;
    next = direction > 0 ? clusters.findIndex((c) => c.peak_frame > peak) : clusters.findLastIndex((c) => c.peak_frame < peak);
    if (next < 0) next = direction > 0 ? 0 : clusters.length - 1;
  } else {
    next = (current + direction + clusters.length) % clusters.length;
  }
  pickCluster(clusterKey(clusters[next]), { takeAccused: false });
}

const TIMELINE_TARGET_KEYS = { s: 'start', i: 'peak', e: 'end' };

function onTimelineKey(event) {
  const w = windowFrames();
  const current = { start: w.start, peak: w.peak, end: w.end }[wz.tlClickTarget];
  const stride = event.shiftKey ? 60 : 1;
  if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
    setMarkerAt(wz.tlClickTarget, current + (event.key === 'ArrowRight' ? stride : -stride));
  } else if (event.key === 'PageDown' || event.key === 'PageUp') {
    stepCluster(event.key === 'PageDown' ? 1 : -1);
  } else if (TIMELINE_TARGET_KEYS[event.key.toLowerCase()]) {
    chooseTimelineTarget(TIMELINE_TARGET_KEYS[event.key.toLowerCase()]);
  } else {
    return;
  }
  event.preventDefault();
}

export function wireTimeline() {
  $('timeline').addEventListener('click', onTimelineClick);
  $('timeline').addEventListener('keydown', onTimelineKey);
  $('substep3b').addEventListener('toggle', redrawTimeline);
  for (const b of document.querySelectorAll(TARGET_BUTTONS)) b.addEventListener('click', () => chooseTimelineTarget(b.dataset.target));
  window.addEventListener('resize', redrawTimeline);
  onThemeChange(redrawTimeline);
}
