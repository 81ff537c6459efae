/* Umbrath battle scene: a knight and a wraith under the moon, drawn on one canvas. */
(function () {
  "use strict";

  // 32-bit multiplication, as Math.imul (which IE 11 lacks) does it.
  function imul(a, b) {
    var lo = (a & 0xffff) * b;
    var hi = ((a >>> 16) * b) & 0xffff;
    return (lo + (hi << 16)) | 0;
  }

  // An ellipse on the path, as the canvas's own ellipse() (which IE 11 lacks) draws it.
  function ellipse(g, x, y, rx, ry, rotation, start, end) {
    if (g.ellipse) {
      g.ellipse(x, y, rx, ry, rotation, start, end);
      return;
    }
    g.save();
    g.translate(x, y);
    g.rotate(rotation);
    g.scale(rx, ry);
    g.arc(0, 0, 1, start, end);
    g.restore();
  }

  function rng(seed) {
    return function () {
      seed = (seed + 0x6d2b79f5) | 0;
      var t = imul(seed ^ (seed >>> 15), 1 | seed);
      t = (t + imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  function Scene(canvas) {
    this.cv = canvas;
    this.g = canvas.getContext("2d");
    this.t = 0;
    this.fps = 60;
    this.hits = 0;
    this.listeners = [];
    this.popups = [];
    this.embers = [];
    this.flies = [];
    this.enemyHp = 1;
    this.enemyFlash = 0;
    this.enemyFade = 1;
    this.nextAttack = 1.2;
    this.swing = -1;
    this.resize();
    var self = this;
    window.addEventListener("resize", function () { self.resize(); });
  }

  Scene.prototype.resize = function () {
    var dpr = Math.min(window.devicePixelRatio || 1, 2);
    this.W = Math.max(320, window.innerWidth);
    this.H = Math.max(240, window.innerHeight);
    this.cv.width = Math.round(this.W * dpr);
    this.cv.height = Math.round(this.H * dpr);
    this.cv.style.width = this.W + "px";
    this.cv.style.height = this.H + "px";
    this.g.setTransform(dpr, 0, 0, dpr, 0, 0);
    this.s = Math.min(this.H / 700, this.W / 1000);
    var r = rng(1076);
    this.stars = [];
    for (var i = 0; i < 220; i++) {
      this.stars.push({ x: r() * this.W, y: r() * this.H * 0.62, r: r() * 1.3 + 0.3, p: r() * 6.28, v: 0.5 + r() * 2 });
    }
    this.clouds = [];
    for (var j = 0; j < 6; j++) {
      this.clouds.push({ x: r() * this.W, y: this.H * (0.12 + r() * 0.35), w: 200 + r() * 380, h: 12 + r() * 22, v: 3 + r() * 6 });
    }
    this.grass = [];
    for (var k = 0; k < this.W / 6; k++) {
      this.grass.push({ x: k * 6 + r() * 6, h: 6 + r() * 16, p: r() * 6.28 });
    }
  };

  Scene.prototype.ground = function (x) {
    return this.H * 0.8 + Math.sin(x * 0.004) * this.H * 0.012 + Math.sin(x * 0.0013 + 1) * this.H * 0.02;
  };

  Scene.prototype.ridge = function (x, seed, base, amp) {
    return base + amp * (0.5 * Math.sin(x * 0.0042 + seed) + 0.3 * Math.sin(x * 0.0113 + seed * 2.3) +
      0.2 * Math.sin(x * 0.027 + seed * 3.7));
  };

  Scene.prototype.drawRidge = function (seed, base, amp, drift, fill, rim) {
    var g = this.g, W = this.W, H = this.H;
    g.beginPath();
    g.moveTo(0, H);
    for (var x = 0; x <= W + 8; x += 8) {
      g.lineTo(x, this.ridge(x + drift, seed, base, amp));
    }
    g.lineTo(W, H);
    g.closePath();
    g.fillStyle = fill;
    g.fill();
    if (rim) {
      g.strokeStyle = rim;
      g.lineWidth = 1.2;
      g.stroke();
    }
  };

  Scene.prototype.sky = function () {
    var g = this.g, W = this.W, H = this.H, t = this.t;
    var sky = g.createLinearGradient(0, 0, 0, H);
    sky.addColorStop(0, "#070614");
    sky.addColorStop(0.35, "#171034");
    sky.addColorStop(0.62, "#36204a");
    sky.addColorStop(0.76, "#5b2c3c");
    sky.addColorStop(1, "#120a12");
    g.fillStyle = sky;
    g.fillRect(0, 0, W, H);
    for (var i = 0; i < this.stars.length; i++) {
      var st = this.stars[i];
      g.globalAlpha = 0.35 + 0.65 * Math.abs(Math.sin(st.p + t * st.v * 0.6));
      g.fillStyle = "#f4efff";
      g.fillRect(st.x, st.y, st.r, st.r);
    }
    g.globalAlpha = 1;
    var mx = W * 0.85, my = H * 0.3, mr = Math.max(28, H * 0.075);
    var glow = g.createRadialGradient(mx, my, mr * 0.6, mx, my, mr * 5);
    glow.addColorStop(0, "rgba(246,220,150,0.35)");
    glow.addColorStop(1, "rgba(246,220,150,0)");
    g.fillStyle = glow;
    g.fillRect(mx - mr * 5, my - mr * 5, mr * 10, mr * 10);
    var face = g.createRadialGradient(mx - mr * 0.3, my - mr * 0.3, mr * 0.1, mx, my, mr);
    face.addColorStop(0, "#fffaea");
    face.addColorStop(0.6, "#f1d99c");
    face.addColorStop(1, "#c49b55");
    g.fillStyle = face;
    g.beginPath();
    g.arc(mx, my, mr, 0, Math.PI * 2);
    g.fill();
    g.fillStyle = "rgba(150,110,60,0.25)";
    [[0.3, -0.2, 0.18], [-0.25, 0.25, 0.13], [0.1, 0.45, 0.09], [-0.4, -0.3, 0.08]].forEach(function (c) {
      g.beginPath();
      g.arc(mx + c[0] * mr, my + c[1] * mr, c[2] * mr, 0, Math.PI * 2);
      g.fill();
    });
    for (var j = 0; j < this.clouds.length; j++) {
      var cl = this.clouds[j];
      var x = (cl.x + t * cl.v) % (W + cl.w * 2) - cl.w;
      var cg = g.createRadialGradient(x, cl.y, 0, x, cl.y, cl.w / 2);
      cg.addColorStop(0, "rgba(150,110,190,0.16)");
      cg.addColorStop(1, "rgba(150,110,190,0)");
      g.fillStyle = cg;
      g.save();
      g.translate(x, cl.y);
      g.scale(1, cl.h / (cl.w / 2));
      g.beginPath();
      g.arc(0, 0, cl.w / 2, 0, Math.PI * 2);
      g.fill();
      g.restore();
    }
  };

  Scene.prototype.castle = function () {
    var g = this.g, W = this.W, H = this.H, s = this.s, t = this.t;
    var cx = W * 0.7, base = H * 0.62;
    g.fillStyle = "#1c1230";
    g.beginPath();
    g.moveTo(cx - 120 * s, base + 40 * s);
    g.lineTo(cx - 50 * s, base - 60 * s);
    g.lineTo(cx - 20 * s, base - 150 * s);
    g.lineTo(cx + 30 * s, base - 140 * s);
    g.lineTo(cx + 60 * s, base - 70 * s);
    g.lineTo(cx + 130 * s, base + 40 * s);
    g.closePath();
    g.fill();
    var top = base - 145 * s;
    g.fillStyle = "#150d24";
    var towers = [[-34, 70, 14], [-12, 110, 18], [14, 90, 15], [36, 60, 12]];
    towers.forEach(function (tw) {
      var x = cx + tw[0] * s, h = tw[1] * s, w = tw[2] * s;
      g.fillRect(x - w / 2, top - h, w, h + 4 * s);
      g.beginPath();
      g.moveTo(x - w / 2 - 3 * s, top - h);
      g.lineTo(x, top - h - w * 1.6);
      g.lineTo(x + w / 2 + 3 * s, top - h);
      g.fill();
    });
    g.fillRect(cx - 44 * s, top - 30 * s, 88 * s, 32 * s);
    var lights = [[-34, 50], [-12, 85], [-12, 60], [14, 70], [36, 40], [0, 20], [-25, 18], [24, 16]];
    for (var i = 0; i < lights.length; i++) {
      var a = 0.55 + 0.45 * Math.sin(t * 2.3 + i * 1.7) * Math.sin(t * 0.9 + i);
      g.fillStyle = "rgba(255,200,110," + a.toFixed(3) + ")";
      g.shadowColor = "rgba(255,180,80,0.9)";
      g.shadowBlur = 8 * s;
      g.fillRect(cx + lights[i][0] * s - 2 * s, top - lights[i][1] * s, 4 * s, 6 * s);
    }
    g.shadowBlur = 0;
  };

  Scene.prototype.brazier = function (x, y) {
    var g = this.g, s = this.s, t = this.t;
    var light = g.createRadialGradient(x, y - 30 * s, 5, x, y - 30 * s, 260 * s);
    light.addColorStop(0, "rgba(255,150,60,0.35)");
    light.addColorStop(1, "rgba(255,120,40,0)");
    g.fillStyle = light;
    g.fillRect(x - 260 * s, y - 290 * s, 520 * s, 520 * s);
    g.fillStyle = "#1d1620";
    g.fillRect(x - 4 * s, y - 46 * s, 8 * s, 46 * s);
    g.beginPath();
    g.moveTo(x - 22 * s, y - 52 * s);
    g.lineTo(x + 22 * s, y - 52 * s);
    g.lineTo(x + 12 * s, y - 40 * s);
    g.lineTo(x - 12 * s, y - 40 * s);
    g.fill();
    for (var i = 0; i < 3; i++) {
      var h = (36 + 10 * Math.sin(t * 9 + i * 2)) * s * (1 - i * 0.22);
      var w = (16 - i * 4) * s;
      var fg = g.createLinearGradient(x, y - 52 * s - h, x, y - 52 * s);
      fg.addColorStop(0, "rgba(255,240,180,0)");
      fg.addColorStop(0.4, i === 2 ? "rgba(255,250,220,0.95)" : "rgba(255,170,60,0.9)");
      fg.addColorStop(1, i === 0 ? "rgba(220,60,20,0.9)" : "rgba(255,200,90,0.95)");
      g.fillStyle = fg;
      g.beginPath();
      g.moveTo(x - w, y - 52 * s);
      g.quadraticCurveTo(x - w * 0.6 + Math.sin(t * 7 + i) * 4 * s, y - 52 * s - h * 0.6, x + Math.sin(t * 5 + i) * 5 * s, y - 52 * s - h);
      g.quadraticCurveTo(x + w * 0.6, y - 52 * s - h * 0.5, x + w, y - 52 * s);
      g.fill();
    }
    if (Math.random() < 0.5) {
      this.embers.push({ x: x + (Math.random() - 0.5) * 20 * s, y: y - 70 * s, vx: (Math.random() - 0.3) * 25 * s,
        vy: -(40 + Math.random() * 60) * s, life: 1.5 + Math.random() * 2, age: 0 });
    }
  };

  Scene.prototype.knight = function (x, y) {
    var g = this.g, s = this.s * 1.25, t = this.t;
    var breathe = Math.sin(t * 2.2) * 2 * s;
    g.save();
    g.translate(x, y);
    g.fillStyle = "rgba(0,0,0,0.45)";
    g.beginPath();
    ellipse(g, 0, 0, 46 * s, 8 * s, 0, 0, Math.PI * 2);
    g.fill();
    // cape
    var wave = Math.sin(t * 3) * 8 * s;
    var cape = g.createLinearGradient(0, -120 * s, -60 * s, -10 * s);
    cape.addColorStop(0, "#7a1626");
    cape.addColorStop(1, "#2a0810");
    g.fillStyle = cape;
    g.beginPath();
    g.moveTo(-10 * s, -112 * s + breathe);
    g.quadraticCurveTo(-50 * s + wave, -70 * s, -62 * s + wave * 1.5, -8 * s);
    g.lineTo(-36 * s + wave, -14 * s);
    g.lineTo(-20 * s + wave * 0.7, -4 * s);
    g.quadraticCurveTo(-6 * s, -50 * s, 8 * s, -108 * s + breathe);
    g.fill();
    // legs
    g.fillStyle = "#2a2638";
    g.fillRect(-16 * s, -52 * s, 12 * s, 52 * s);
    g.fillRect(4 * s, -52 * s, 12 * s, 52 * s);
    g.fillStyle = "#4b4560";
    g.fillRect(-18 * s, -6 * s, 16 * s, 6 * s);
    g.fillRect(2 * s, -6 * s, 18 * s, 6 * s);
    // body
    var armor = g.createLinearGradient(-20 * s, -110 * s, 24 * s, -50 * s);
    armor.addColorStop(0, "#6c6888");
    armor.addColorStop(1, "#2c2840");
    g.fillStyle = armor;
    g.beginPath();
    g.moveTo(-22 * s, -108 * s + breathe);
    g.lineTo(22 * s, -108 * s + breathe);
    g.lineTo(18 * s, -50 * s);
    g.lineTo(-18 * s, -50 * s);
    g.closePath();
    g.fill();
    g.strokeStyle = "#dcaa48";
    g.lineWidth = 2 * s;
    g.beginPath();
    g.moveTo(0, -104 * s + breathe);
    g.lineTo(0, -56 * s);
    g.moveTo(-18 * s, -58 * s);
    g.lineTo(18 * s, -58 * s);
    g.stroke();
    // pauldrons and head
    g.fillStyle = "#57526f";
    g.beginPath();
    g.arc(-22 * s, -104 * s + breathe, 11 * s, 0, Math.PI * 2);
    g.arc(22 * s, -104 * s + breathe, 11 * s, 0, Math.PI * 2);
    g.fill();
    g.fillStyle = "#4a4562";
    g.beginPath();
    g.moveTo(-13 * s, -118 * s + breathe);
    g.quadraticCurveTo(0, -150 * s + breathe, 13 * s, -118 * s + breathe);
    g.lineTo(11 * s, -108 * s + breathe);
    g.lineTo(-11 * s, -108 * s + breathe);
    g.fill();
    g.fillStyle = "rgba(140,220,255,0.9)";
    g.fillRect(-1 * s, -128 * s + breathe, 10 * s, 3 * s);
    g.fillStyle = "#dcaa48";
    g.beginPath();
    g.moveTo(0, -146 * s + breathe);
    g.lineTo(5 * s, -160 * s + breathe);
    g.lineTo(-3 * s, -150 * s + breathe);
    g.fill();
    // sword arm
    var angle;
    if (this.swing >= 0) {
      var p = Math.min(1, this.swing / 0.28);
      angle = -1.9 + p * 3.0;
    } else {
      angle = -0.9 + Math.sin(t * 2.2) * 0.05;
    }
    g.translate(22 * s, -96 * s + breathe);
    if (this.swing >= 0 && this.swing < 0.45) {
      var a = 1 - this.swing / 0.45;
      g.strokeStyle = "rgba(255,230,160," + (a * 0.8).toFixed(3) + ")";
      g.lineWidth = 10 * s * a + 1;
      g.shadowColor = "rgba(255,200,90,0.9)";
      g.shadowBlur = 18 * s;
      g.beginPath();
      g.arc(0, 0, 140 * s, -1.9, angle, false);
      g.stroke();
      g.shadowBlur = 0;
    }
    g.rotate(angle);
    g.fillStyle = "#3c3652";
    g.fillRect(-5 * s, -5 * s, 34 * s, 10 * s);
    g.translate(30 * s, 0);
    g.fillStyle = "#dcaa48";
    g.fillRect(-3 * s, -14 * s, 6 * s, 28 * s);
    g.shadowColor = "rgba(255,226,150,1)";
    g.shadowBlur = 20 * s;
    var blade = g.createLinearGradient(0, 0, 110 * s, 0);
    blade.addColorStop(0, "#fff4d0");
    blade.addColorStop(1, "#ffe9a8");
    g.fillStyle = blade;
    g.beginPath();
    g.moveTo(3 * s, -5 * s);
    g.lineTo(104 * s, -3 * s);
    g.lineTo(118 * s, 0);
    g.lineTo(104 * s, 3 * s);
    g.lineTo(3 * s, 5 * s);
    g.fill();
    g.shadowBlur = 0;
    g.restore();
  };

  Scene.prototype.wraith = function (x, y) {
    var g = this.g, s = this.s * 1.25, t = this.t;
    var fy = y - 70 * s + Math.sin(t * 1.7) * 9 * s;
    g.save();
    g.globalAlpha = this.enemyFade;
    var aura = g.createRadialGradient(x, fy - 40 * s, 10, x, fy - 40 * s, 140 * s);
    aura.addColorStop(0, "rgba(170,80,255,0.35)");
    aura.addColorStop(1, "rgba(120,40,200,0)");
    g.fillStyle = aura;
    g.fillRect(x - 150 * s, fy - 190 * s, 300 * s, 300 * s);
    var body = g.createLinearGradient(x, fy - 110 * s, x, fy + 60 * s);
    body.addColorStop(0, "#2a1740");
    body.addColorStop(0.7, "rgba(40,18,60,0.8)");
    body.addColorStop(1, "rgba(40,18,60,0)");
    g.fillStyle = body;
    g.beginPath();
    g.moveTo(x, fy - 118 * s);
    g.quadraticCurveTo(x - 44 * s, fy - 110 * s, x - 46 * s, fy - 50 * s);
    for (var i = 0; i <= 6; i++) {
      var tx = x - 46 * s + i * (92 / 6) * s;
      var ty = fy + (40 + (i % 2 ? -10 : 14) + Math.sin(t * 4 + i) * 8) * s;
      g.lineTo(tx, ty);
    }
    g.quadraticCurveTo(x + 44 * s, fy - 110 * s, x, fy - 118 * s);
    g.fill();
    g.fillStyle = "#0a0510";
    g.beginPath();
    ellipse(g, x - 4 * s, fy - 78 * s, 22 * s, 26 * s, 0, 0, Math.PI * 2);
    g.fill();
    g.shadowColor = "#ff5cf0";
    g.shadowBlur = 14 * s;
    g.fillStyle = "#ff8af4";
    g.beginPath();
    ellipse(g, x - 12 * s, fy - 80 * s, 4 * s, 2.5 * s, 0.2, 0, Math.PI * 2);
    ellipse(g, x + 4 * s, fy - 80 * s, 4 * s, 2.5 * s, -0.2, 0, Math.PI * 2);
    g.fill();
    g.shadowBlur = 0;
    if (this.enemyFlash > 0) {
      g.globalAlpha = this.enemyFlash * this.enemyFade;
      g.fillStyle = "#fff";
      g.beginPath();
      ellipse(g, x, fy - 50 * s, 50 * s, 75 * s, 0, 0, Math.PI * 2);
      g.fill();
    }
    g.restore();
    // name and health
    var bw = 120 * s, bx = x - bw / 2, by = fy - 150 * s;
    g.globalAlpha = this.enemyFade;
    g.font = "bold " + Math.round(13 * s + 2) + "px 'Noto Sans CJK SC', sans-serif";
    g.textAlign = "center";
    g.fillStyle = "#e6b3ff";
    g.fillText("暗影幽魂 Lv.45", x, by - 6 * s);
    g.fillStyle = "rgba(0,0,0,0.7)";
    g.fillRect(bx - 1, by - 1, bw + 2, 7 * s + 2);
    var hp = g.createLinearGradient(bx, 0, bx + bw, 0);
    hp.addColorStop(0, "#b1203a");
    hp.addColorStop(1, "#ff5a5a");
    g.fillStyle = hp;
    g.fillRect(bx, by, bw * this.enemyHp, 7 * s);
    g.globalAlpha = 1;
    this.enemyAt = { x: x, y: fy - 80 * s };
  };

  Scene.prototype.particles = function (dt) {
    var g = this.g, s = this.s;
    var keep = [];
    for (var i = 0; i < this.embers.length; i++) {
      var e = this.embers[i];
      e.age += dt;
      if (e.age > e.life) { continue; }
      e.x += e.vx * dt + Math.sin(this.t * 3 + i) * 0.3;
      e.y += e.vy * dt;
      var a = 1 - e.age / e.life;
      g.fillStyle = "rgba(255," + Math.round(150 + 80 * a) + ",80," + a.toFixed(3) + ")";
      g.fillRect(e.x, e.y, 2.2 * s + 0.6, 2.2 * s + 0.6);
      keep.push(e);
    }
    this.embers = keep.slice(-260);
    if (this.flies.length < 26) {
      this.flies.push({ x: Math.random() * this.W, y: this.H * (0.55 + Math.random() * 0.3), p: Math.random() * 6.28 });
    }
    for (var j = 0; j < this.flies.length; j++) {
      var f = this.flies[j];
      f.x += Math.sin(this.t * 0.7 + f.p) * 0.4;
      f.y += Math.cos(this.t * 0.9 + f.p * 2) * 0.3;
      var fa = 0.3 + 0.7 * Math.abs(Math.sin(this.t * 1.5 + f.p));
      g.fillStyle = "rgba(210,255,150," + (fa * 0.8).toFixed(3) + ")";
      g.shadowColor = "rgba(190,255,120,0.9)";
      g.shadowBlur = 6;
      g.fillRect(f.x, f.y, 2.2, 2.2);
    }
    g.shadowBlur = 0;
  };

  Scene.prototype.combat = function (dt) {
    this.enemyFlash = Math.max(0, this.enemyFlash - dt * 4);
    if (this.swing >= 0) {
      this.swing += dt;
      if (this.swing > 0.14 && !this.struck) {
        this.struck = true;
        var crit = Math.random() < 0.25;
        var dmg = Math.round((crit ? 2600 : 900) + Math.random() * (crit ? 1400 : 600));
        this.enemyHp = Math.max(0, this.enemyHp - dmg / 12000);
        this.enemyFlash = 0.8;
        this.hits += 1;
        var at = this.enemyAt || { x: this.W * 0.6, y: this.H * 0.6 };
        this.popups.push({ x: at.x + 70 * this.s + Math.random() * 30, y: at.y + 30 * this.s, text: (crit ? "暴击 " : "") + "-" + dmg, crit: crit, age: 0 });
        for (var k = 0; k < this.listeners.length; k++) { this.listeners[k](dmg, crit, this.enemyHp <= 0); }
      }
      if (this.swing > 0.6) { this.swing = -1; }
    } else {
      this.nextAttack -= dt;
      if (this.nextAttack <= 0 && this.enemyFade >= 1) {
        this.swing = 0;
        this.struck = false;
        this.nextAttack = 1.6 + Math.random() * 1.4;
      }
    }
    if (this.enemyHp <= 0) {
      this.enemyFade = Math.max(0, this.enemyFade - dt * 0.8);
      if (this.enemyFade <= 0) { this.enemyHp = 1; this.respawn = 1.2; }
    } else if (this.enemyFade < 1) {
      this.enemyFade = Math.min(1, this.enemyFade + dt * 0.9);
    }
  };

  Scene.prototype.drawPopups = function (dt) {
    var g = this.g, s = this.s, keep = [];
    g.textAlign = "center";
    for (var i = 0; i < this.popups.length; i++) {
      var p = this.popups[i];
      p.age += dt;
      if (p.age > 1.4) { continue; }
      var a = 1 - p.age / 1.4;
      var size = Math.round((p.crit ? 34 : 24) * s * (1 + Math.max(0, 0.25 - p.age)) + 6);
      g.font = "bold " + size + "px 'Noto Serif CJK SC', serif";
      g.lineWidth = 4;
      g.strokeStyle = "rgba(40,10,0," + a.toFixed(3) + ")";
      g.fillStyle = p.crit ? "rgba(255,140,60," + a.toFixed(3) + ")" : "rgba(255,226,140," + a.toFixed(3) + ")";
      var y = p.y - p.age * 70 * s;
      g.strokeText(p.text, p.x, y);
      g.fillText(p.text, p.x, y);
      keep.push(p);
    }
    this.popups = keep;
  };

  Scene.prototype.frame = function (dt) {
    var g = this.g, W = this.W, H = this.H, t = this.t, s = this.s;
    this.sky();
    this.drawRidge(1.3, H * 0.56, H * 0.1, t * 4, "#261a3b", "rgba(246,220,150,0.18)");
    this.castle();
    this.drawRidge(4.1, H * 0.68, H * 0.07, t * 9, "#1a1129", null);
    var fog = g.createLinearGradient(0, H * 0.62, 0, H * 0.82);
    fog.addColorStop(0, "rgba(180,140,210,0)");
    fog.addColorStop(0.6, "rgba(180,140,210," + (0.12 + 0.04 * Math.sin(t * 0.5)).toFixed(3) + ")");
    fog.addColorStop(1, "rgba(180,140,210,0)");
    g.fillStyle = fog;
    g.fillRect(0, H * 0.6, W, H * 0.25);
    var gx = W * 0.31;
    this.brazier(gx, this.ground(gx));
    g.fillStyle = "#0c0812";
    g.beginPath();
    g.moveTo(0, H);
    for (var x = 0; x <= W + 8; x += 8) { g.lineTo(x, this.ground(x)); }
    g.lineTo(W, H);
    g.fill();
    g.strokeStyle = "#0c0812";
    g.lineWidth = 2;
    g.beginPath();
    for (var i = 0; i < this.grass.length; i++) {
      var gr = this.grass[i], y0 = this.ground(gr.x) + 2;
      g.moveTo(gr.x, y0);
      g.lineTo(gr.x + Math.sin(t * 1.6 + gr.p) * 3, y0 - gr.h * s * 1.4);
    }
    g.stroke();
    var kx = W * 0.4, ex = W * 0.6;
    this.knight(kx, this.ground(kx));
    this.wraith(ex, this.ground(ex));
    this.particles(dt);
    this.drawPopups(dt);
    var v = g.createRadialGradient(W / 2, H / 2, Math.min(W, H) * 0.4, W / 2, H / 2, Math.max(W, H) * 0.75);
    v.addColorStop(0, "rgba(0,0,0,0)");
    v.addColorStop(1, "rgba(0,0,0,0.55)");
    g.fillStyle = v;
    g.fillRect(0, 0, W, H);
  };

  Scene.prototype.run = function () {
    var self = this, last = performance.now(), frames = 0, since = last;
    function tick(now) {
      var dt = Math.min(0.05, Math.max(0, (now - last) / 1000));
      last = now;
      self.t += dt;
      self.combat(dt);
      self.frame(dt);
      frames += 1;
      if (now - since >= 1000) {
        self.fps = Math.round(frames * 1000 / (now - since));
        frames = 0;
        since = now;
      }
      window.requestAnimationFrame(tick);
    }
    window.requestAnimationFrame(tick);
  };

  Scene.prototype.onHit = function (fn) { this.listeners.push(fn); };

  window.UmbrathScene = {
    start: function (canvas) {
      var scene = new Scene(canvas);
      scene.frame(0);
      scene.run();
      return scene;
    }
  };
})();
