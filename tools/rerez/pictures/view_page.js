// view_page.js: the timeline page: plots on canvases, a cursor that follows the sound, and a mouth
// that takes the shape of the track at the current time.
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("timeline-data").textContent);
  const audio = document.getElementById("sound");
  const root = document.documentElement;
  const $ = (id) => document.getElementById(id);

  // ---- the mouth: width and opening of the lips per form, rounded lips for U and O -------------
  // (the forms come with the track: a vowel, rest, or the consonant classes' closed lips, lower
  // lip to the teeth and teeth together)
  const FORMS = {
    rest: { width: 0.62, open: 0.0, round: 0.0 },
    A: { width: 0.78, open: 0.85, round: 0.1 },
    I: { width: 0.95, open: 0.22, round: 0.0 },
    U: { width: 0.10, open: 0.45, round: 1.0 },
    E: { width: 0.86, open: 0.50, round: 0.0 },
    O: { width: 0.30, open: 0.90, round: 0.9 },
    closed: { width: 0.55, open: 0.0, round: 0.0, pressed: true },
    lipTeeth: { width: 0.70, open: 0.20, round: 0.0, upperTeeth: true },
    teeth: { width: 0.85, open: 0.22, round: 0.0 },
    open: { width: 0.70, open: 0.45, round: 0.3 },
  };
  function formOf(segment) { return (segment && FORMS[segment.form]) || FORMS.rest; }

  // an oval of half-width w and half-height h around (0, cy), squarer when round is 0
  function oval(w, h, cy, round) {
    const k = 0.55 + 0.2 * (1 - round);
    return `M ${-w} ${cy} C ${-w} ${cy - h * k} ${-w * k} ${cy - h} 0 ${cy - h} ` +
      `C ${w * k} ${cy - h} ${w} ${cy - h * k} ${w} ${cy} ` +
      `C ${w} ${cy + h * k} ${w * k} ${cy + h} 0 ${cy + h} ` +
      `C ${-w * k} ${cy + h} ${-w} ${cy + h * k} ${-w} ${cy} Z`;
  }

  let shownShape = null;
  function showMouth(segment) {
    const key = segment && segment.name ? segment.name : "rest";
    if (key === shownShape) return;
    shownShape = key;
    const s = formOf(segment);
    const w = 18 + 40 * s.width, open = 30 * s.open, cy = 42;
    $("lips").setAttribute("d", oval(w + 6, open / 2 + (s.pressed ? 4 : 7), cy, s.round));
    $("opening").setAttribute("d", open > 1 ? oval(w - 2, open / 2, cy, s.round) : `M ${-w} ${cy} L ${w} ${cy}`);
    $("opening").setAttribute("stroke", open > 1 ? "none" : "#3b0d12");
    const teeth = $("teeth");
    teeth.setAttribute("visibility", (open > 6 || s.upperTeeth) && s.round < 0.5 ? "visible" : "hidden");
    teeth.setAttribute("x", String(-w * 0.6));
    teeth.setAttribute("width", String(w * 1.2));
    teeth.setAttribute("y", String(cy - open / 2));
    teeth.setAttribute("height", String(Math.max(3, Math.min(8, open / 3))));
    const mouth = $("mouth");
    mouth.setAttribute("data-shape", key);
    mouth.setAttribute("data-form", segment ? segment.form : "rest");
    mouth.setAttribute("aria-label", "mouth: " + key);
    $("shape-name").textContent = key;
  }

  // the track's stretch at time t (start <= t < end), by bisection
  function segmentAt(t) {
    const track = data.track;
    let lo = 0, hi = track.length - 1;
    if (hi < 0 || t < track[0].start || t >= track[hi].end) return null;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (track[mid].start <= t) lo = mid; else hi = mid - 1;
    }
    return track[lo];
  }

  // ---- the plots: the whole line, or a window of 10 s that pages with the cursor ----------------
  const windowSeconds = data.duration <= 12 ? data.duration : 10;
  let windowStart = 0;

  function prepare(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(200, canvas.clientWidth);
    const height = canvas.height / (canvas.dataset.ratio || 1);
    canvas.dataset.ratio = String(ratio);
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    const g = canvas.getContext("2d");
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.fillStyle = "#fff";
    g.fillRect(0, 0, width, height);
    return { g, width, height, x: (t) => (t - windowStart) / windowSeconds * width };
  }

  function frameStart(k) { return k > 0 ? data.times[k - 1] : data.times[0] - 1 / data.frameRate; }

  function shadeUnvoiced(p) {
    p.g.fillStyle = "rgba(128,128,128,0.18)";
    for (let k = 0; k < data.times.length; ++k) {
      if (data.voiced[k]) continue;
      const a = p.x(frameStart(k)), b = p.x(data.times[k]);
      if (b >= 0 && a <= p.width) p.g.fillRect(a, 0, b - a, p.height);
    }
  }

  function drawTrack() {
    const p = prepare($("track"));
    shadeUnvoiced(p);
    p.g.font = "bold 12px 'DejaVu Sans', sans-serif";
    p.g.textAlign = "center";
    p.g.textBaseline = "middle";
    for (const s of data.track) {
      if (s.color === -1) continue;
      const a = p.x(s.start), b = p.x(s.end);
      if (b < 0 || a > p.width) continue;
      p.g.fillStyle = s.color >= 0 ? data.colors[s.color % data.colors.length] : "#999";
      p.g.fillRect(a, 4, b - a, p.height - 8);
      if (p.g.measureText(s.name).width + 4 <= b - a) {
        p.g.fillStyle = "#111";
        p.g.fillText(s.name, (a + b) / 2, p.height / 2);
      }
    }
  }

  function drawWave() {
    const p = prepare($("wave"));
    shadeUnvoiced(p);
    const mid = p.height / 2, half = p.height / 2 - 4;
    let peak = 1e-9;
    for (const v of data.volumes) if (v !== null) peak = Math.max(peak, v);
    if (data.peaks) for (const v of data.peaks) peak = Math.max(peak, Math.abs(v));
    if (data.peaks) {
      // the smallest and largest sample of each of the page's buckets
      const buckets = data.peaks.length / 2, bucket = data.peakSeconds / buckets;
      p.g.strokeStyle = "#9eadc7";
      p.g.beginPath();
      const first = Math.max(0, Math.floor(windowStart / bucket)), last = Math.min(buckets, Math.ceil((windowStart + windowSeconds) / bucket));
      for (let b = first; b < last; ++b) {
        const x = p.x((b + 0.5) * bucket);
        p.g.moveTo(x, mid - data.peaks[2 * b + 1] / peak * half);
        p.g.lineTo(x, mid - data.peaks[2 * b] / peak * half + 1);
      }
      p.g.stroke();
    }
    p.g.strokeStyle = "#1f3873";
    p.g.lineWidth = 1.3;
    for (const side of [1, -1]) {
      p.g.beginPath();
      let drawing = false;
      data.times.forEach((t, k) => {
        const v = data.volumes[k];
        if (v === null) { drawing = false; return; }
        const x = p.x(t), y = mid - side * Math.min(1, v / peak) * half;
        if (drawing) p.g.lineTo(x, y); else p.g.moveTo(x, y);
        drawing = true;
      });
      p.g.stroke();
    }
  }

  function drawScores() {
    const canvas = $("scores");
    const p = prepare(canvas);
    const axis = 22, h = p.height - axis;
    shadeUnvoiced({ g: p.g, width: p.width, height: h, x: p.x });
    let bands = 0;
    data.phonemes.forEach((name, q) => {
      p.g.fillStyle = data.colors[q % data.colors.length];
      for (let k = 0; k < data.times.length; ++k) {
        const a = p.x(frameStart(k)), b = p.x(data.times[k]);
        if (b < 0 || a > p.width) continue;
        let below = 0;
        for (let r = 0; r < q; ++r) below += data.scores[k][r] || 0;
        const score = data.scores[k][q] || 0;
        if (!(score > 0)) continue;
        // half a point over the next frame, so neighbouring bands meet without a seam
        p.g.fillRect(a, h * (1 - Math.min(1, below + score)), b - a + 0.5, h * score);
        ++bands;
      }
    });
    // the time axis in seconds
    p.g.fillStyle = "#333";
    p.g.strokeStyle = "#333";
    p.g.font = "11px 'DejaVu Sans', sans-serif";
    p.g.textAlign = "center";
    p.g.textBaseline = "top";
    const step = [0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10].find((s) => windowSeconds / s <= p.width / 70) || 10;
    p.g.beginPath();
    p.g.moveTo(0, h + 0.5);
    p.g.lineTo(p.width, h + 0.5);
    for (let t = Math.ceil(windowStart / step) * step; t <= windowStart + windowSeconds + 1e-9; t += step) {
      const x = p.x(t);
      p.g.moveTo(x, h);
      p.g.lineTo(x, h + 5);
      p.g.fillText(t.toFixed(step < 1 ? (step < 0.25 ? 1 : 2) : 0) + (t + step > windowStart + windowSeconds ? " s" : ""),
        Math.min(p.width - 14, Math.max(10, x)), h + 7);
    }
    p.g.stroke();
    // what was drawn, read back from the canvas itself
    const pixels = p.g.getImageData(0, 0, canvas.width, canvas.height).data;
    let inked = 0;
    for (let i = 0; i < pixels.length; i += 4)
      if (pixels[i] < 250 || pixels[i + 1] < 250 || pixels[i + 2] < 250) ++inked;
    canvas.setAttribute("data-bands", String(bands));
    canvas.setAttribute("data-inked-pixels", String(inked));
  }

  function drawPlots() {
    drawTrack();
    drawWave();
    drawScores();
    $("page-label").textContent = windowSeconds < data.duration
      ? `showing ${windowStart.toFixed(0)}–${Math.min(data.duration, windowStart + windowSeconds).toFixed(0)} s` : "";
  }

  // ---- time: the sound's clock when there is sound, the page's own clock otherwise -------------
  let silentStart = null, silentFrom = 0, silentTime = 0;
  function now() {
    if (data.sound) return audio.currentTime;
    return silentStart === null ? silentTime : silentFrom + (performance.now() - silentStart) / 1000;
  }
  function playing() { return data.sound ? !audio.paused && !audio.ended : silentStart !== null; }

  function render(t) {
    t = Math.min(Math.max(0, t), data.duration);
    const page = windowSeconds < data.duration ? Math.min(Math.floor(t / windowSeconds) * windowSeconds, data.duration) : 0;
    if (page !== windowStart) { windowStart = page; drawPlots(); }
    const canvas = $("scores"), plots = $("plots");
    const left = canvas.getBoundingClientRect().left - plots.getBoundingClientRect().left;
    $("cursor").style.left = `${left + (t - windowStart) / windowSeconds * canvas.clientWidth - 1}px`;
    $("clock").textContent = `${t.toFixed(2)} s`;
    $("seek").value = String(t);
    showMouth(segmentAt(t));
    root.setAttribute("data-time", t.toFixed(3));
  }

  function tick() {
    const t = now();
    if (!data.sound && playing() && t >= data.duration) { silentStart = null; silentTime = data.duration; }
    render(now());
    $("play").textContent = playing() ? "Pause" : "Play";
    if (playing()) requestAnimationFrame(tick);
  }

  function seek(t) {
    t = Math.min(Math.max(0, t), data.duration);
    if (data.sound) audio.currentTime = t;
    silentTime = t;
    if (silentStart !== null) { silentStart = performance.now(); silentFrom = t; }
    render(t);
  }

  function togglePlay() {
    if (data.sound) {
      if (playing()) audio.pause();
      else { if (audio.ended) audio.currentTime = 0; audio.play(); }
    } else if (playing()) {
      silentTime = now();
      silentStart = null;
    } else {
      silentFrom = silentTime >= data.duration ? 0 : silentTime;
      silentStart = performance.now();
    }
    requestAnimationFrame(tick);
  }

  // ---- the page ----------------------------------------------------------------------------------
  $("summary").textContent = `${data.name}: ${data.duration.toFixed(2)} s, ${data.times.length} frames at ` +
    `${data.frameRate} per second; the mouth and the track show ${data.trackSays}.`;
  if (data.soundNote) { $("sound-note").hidden = false; $("sound-note").textContent = data.soundNote; }
  const legend = $("legend");
  data.phonemes.forEach((name, q) => {
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = data.colors[q % data.colors.length];
    legend.append(swatch, document.createTextNode(name));
  });
  const shade = document.createElement("span");
  shade.className = "swatch";
  shade.style.background = "rgba(128,128,128,0.35)";
  legend.append(shade, document.createTextNode("unvoiced (quiet)"));

  if (data.sound) audio.src = data.sound;
  else $("play").title = "no sound: the cursor and the mouth play on the page's clock";
  $("seek").max = String(data.duration);
  $("seek").addEventListener("input", (e) => seek(Number(e.target.value)));
  $("play").addEventListener("click", togglePlay);
  for (const id of ["track", "wave", "scores"]) {
    $(id).addEventListener("click", (e) => {
      const box = e.target.getBoundingClientRect();
      seek(windowStart + (e.clientX - box.left) / box.width * windowSeconds);
    });
  }
  for (const event of ["play", "pause", "seeked", "ended"]) audio.addEventListener(event, tick);
  window.addEventListener("resize", () => { drawPlots(); render(now()); });
  window.addEventListener("hashchange", seekToHash);
  document.addEventListener("keydown", (e) => {
    if (e.key === " " && e.target === document.body) { e.preventDefault(); togglePlay(); }
  });

  // #t=1.25 opens the page at 1.25 s
  function seekToHash() {
    const m = location.hash.match(/^#t=([0-9.]+)$/);
    if (m) seek(Number(m[1]));
  }

  window.rerezView = { seek, segmentAt, time: now };
  drawPlots();
  render(0);
  seekToHash();
  root.setAttribute("data-ready", "true");
})();
