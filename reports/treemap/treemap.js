// The treemap page of a Tarvelo scan. The scan arrives as one JSON data
// block: folders numbered depth first (so the folders and the files below a
// folder each form one run), files grouped by folder, every name once in a
// string table. Names only ever reach the page as text.
(function () {
  "use strict";

  const data = JSON.parse(document.getElementById("tm-data").textContent);
  const names = data.names;
  const F = data.folders;
  const FI = data.files;
  const folderCount = F.count;
  const fileCount = FI.count;
  const unit = data.diskUnit;
  const delimiter = data.delimiter;
  const hasGrowth = Array.isArray(F.before);
  const hasDupes = Array.isArray(FI.dupe);

  // Node numbers: folders 0 .. folderCount - 1, then the files, then one
  // node per folder for the small files merged into one tile.
  const FILE0 = folderCount;
  const REST0 = folderCount + fileCount;
  const isFolder = (id) => id < FILE0;
  const isFile = (id) => id >= FILE0 && id < REST0;

  // The files of folder f are fileStart[f] .. fileStart[f + 1] - 1.
  const fileStart = new Int32Array(folderCount + 1);
  for (let f = 0; f < folderCount; f++) fileStart[f + 1] = fileStart[f] + F.fileCount[f];
  const fileFolder = new Int32Array(fileCount);
  for (let f = 0; f < folderCount; f++) fileFolder.fill(f, fileStart[f], fileStart[f + 1]);
  // The folders below f (depth first) are f + 1 .. folderEnd[f] - 1.
  const folderEnd = new Int32Array(folderCount);
  for (let f = folderCount - 1; f >= 0; f--) {
    if (folderEnd[f] === 0) folderEnd[f] = f + 1;
    const p = F.parent[f];
    if (p >= 0 && folderEnd[f] > folderEnd[p]) folderEnd[p] = folderEnd[f];
  }
  const subStart = new Int32Array(folderCount + 1);
  for (let f = 1; f < folderCount; f++) subStart[F.parent[f] + 1]++;
  for (let f = 0; f < folderCount; f++) subStart[f + 1] += subStart[f];
  const subList = new Int32Array(Math.max(folderCount - 1, 0));
  {
    const fill = subStart.slice(0, folderCount);
    for (let f = 1; f < folderCount; f++) subList[fill[F.parent[f]]++] = f;
  }

  // ---- figures of a node ----
  const folderOf = (id) => (isFolder(id) ? F.parent[id] : isFile(id) ? fileFolder[id - FILE0] : id - REST0);
  function sizeOf(id) {
    if (isFolder(id)) return F.size[id];
    if (isFile(id)) return FI.size[id - FILE0];
    return F.restSize[id - REST0];
  }
  function diskOf(id) {
    if (isFolder(id)) return F.disk[id] * unit;
    if (isFile(id)) return FI.disk[id - FILE0] * unit;
    return F.restDisk[id - REST0] * unit;
  }
  function filesOf(id) {
    if (isFolder(id)) return F.files[id];
    if (isFile(id)) return 1;
    return F.restCount[id - REST0];
  }
  function modifiedOf(id) {
    if (isFolder(id)) return F.modified[id];
    if (isFile(id)) return FI.modified[id - FILE0];
    return -1;
  }
  function beforeOf(id) {
    if (!hasGrowth) return undefined;
    if (isFolder(id)) return F.before[id];
    if (isFile(id)) return FI.before[id - FILE0];
    return undefined;
  }
  function nameOf(id) {
    if (isFolder(id)) return names[F.name[id]];
    if (isFile(id)) return names[FI.name[id - FILE0]];
    // The tile of a folder's small files holds the folder's own space too
    // (its listing, as du counts it), alone where it has no small files.
    const n = F.restCount[id - REST0];
    if (n === 0) return "(the folder itself)";
    return n.toLocaleString("en") + (n === 1 ? " small file" : " small files");
  }
  function pathOf(id) {
    const parts = [];
    let f = isFolder(id) ? id : folderOf(id);
    if (!isFolder(id)) parts.push(nameOf(id));
    while (f > 0) {
      parts.push(names[F.name[f]]);
      f = F.parent[f];
    }
    let root = names[F.name[0]];
    if (parts.length && !root.endsWith(delimiter)) root += delimiter;
    return root + parts.reverse().join(delimiter);
  }

  // What the areas show: size on disk, or the size where nothing takes disk
  // space (sparse files) or the user asks for it.
  let measure = F.disk[0] > 0 ? "disk" : "size";
  const valueOf = (id) => (measure === "disk" ? diskOf(id) : sizeOf(id));

  // The tiles of folder f: its folders, its files and its merged small files,
  // largest first; made when first drawn, per measure.
  const childCache = { disk: new Map(), size: new Map() };
  function childrenOf(f) {
    const cache = childCache[measure];
    let kids = cache.get(f);
    if (kids) return kids;
    const list = [];
    for (let k = subStart[f]; k < subStart[f + 1]; k++) if (valueOf(subList[k]) > 0) list.push(subList[k]);
    for (let i = fileStart[f]; i < fileStart[f + 1]; i++) if (valueOf(FILE0 + i) > 0) list.push(FILE0 + i);
    if (valueOf(REST0 + f) > 0) list.push(REST0 + f);
    const values = list.map(valueOf);
    const order = list.map((_, i) => i).sort((a, b) => values[b] - values[a] || a - b);
    kids = { ids: Int32Array.from(order, (i) => list[i]), values: Float64Array.from(order, (i) => values[i]) };
    cache.set(f, kids);
    return kids;
  }

  // The one folder that folder f holds when it holds nothing else (its own
  // space aside), or -1. Such folders are drawn one inside the other, nearly
  // the same tile, and are named as one chain.
  function onlyFolderIn(f) {
    const kids = childrenOf(f);
    let only = -1;
    for (const id of kids.ids) {
      if (id === REST0 + f && F.restCount[f] === 0) continue;
      if (only >= 0 || !isFolder(id)) return -1;
      only = id;
    }
    return only;
  }

  // ---- colours ----
  const categoryRgb = data.categories.map((c) => {
    const v = parseInt(c.colour.slice(1), 16);
    return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
  });
  // Files of no known type that are shared libraries by their name or
  // programs by their mode take those categories' colours; their category
  // stays what the scan says.
  const look = FI.look || { library: [], program: [] };
  const LIBRARY = 1;
  const PROGRAM = 2;
  const lookOf = new Uint8Array(fileCount);
  for (const i of look.library) lookOf[i] = LIBRARY;
  for (const i of look.program) lookOf[i] = PROGRAM;
  const colourCategory = (i) =>
    lookOf[i] === LIBRARY ? look.libraryCategory : lookOf[i] === PROGRAM ? look.programCategory : FI.category[i];
  const FOLDER_RGB = [150, 156, 168];
  const MERGED_RGB = [178, 182, 190];
  let colouring = "type";
  function growthRgb(id) {
    const before = beforeOf(id);
    if (before === undefined) return MERGED_RGB;
    if (before < 0) return [176, 112, 232];
    const now = sizeOf(id);
    if (now === before) return [170, 176, 186];
    const ratio = Math.min(1, Math.log2(1 + Math.abs(now - before) / Math.max(before, 1)) / 3);
    const t = 0.35 + 0.65 * ratio;
    const grey = [190, 194, 200];
    const to = now > before ? [236, 72, 60] : [46, 170, 120];
    return grey.map((g, k) => Math.round(g + (to[k] - g) * t));
  }
  const DUPE_RGB = [[190, 194, 200], [240, 170, 50], [220, 50, 60]];
  function rgbOf(id) {
    if (colouring === "growth") return growthRgb(id);
    if (colouring === "dupes") return isFile(id) && hasDupes ? DUPE_RGB[FI.dupe[id - FILE0]] : MERGED_RGB;
    if (isFile(id)) return categoryRgb[colourCategory(id - FILE0)] || MERGED_RGB;
    return isFolder(id) ? FOLDER_RGB : MERGED_RGB;
  }

  // ---- formatting ----
  const UNITS = ["KB", "MB", "GB", "TB"];
  function bytes(x) {
    if (x < 1024) return x.toLocaleString("en") + " bytes";
    let u = -1;
    let v = x;
    while (v >= 1024 && u < UNITS.length - 1) {
      v /= 1024;
      u++;
    }
    return v.toFixed(2) + UNITS[u];
  }
  function signedBytes(d) {
    return (d > 0 ? "+" : d < 0 ? "\u2212" : "\u00B1") + bytes(Math.abs(d));
  }
  function day(days) {
    if (days === undefined || days < 0) return "";
    return new Date(days * 86400000).toISOString().slice(0, 10);
  }
  function growthText(id) {
    const before = beforeOf(id);
    if (before === undefined) return "";
    if (before < 0) return "new";
    return signedBytes(sizeOf(id) - before);
  }

  // ---- squarified layout (Bruls, Huizing and van Wijk) ----
  // Lays the values (largest first, summing to `total`) out in the rectangle
  // and calls place(index, x, y, w, h) for each; areas are proportional to
  // the values, with nothing between the tiles.
  function squarify(values, count, total, x, y, w, h, place) {
    let i = 0;
    while (i < count && w > 0 && h > 0 && total > 0) {
      const scale = (w * h) / total;
      const side = Math.min(w, h);
      const side2 = side * side;
      let sum = 0;
      let largest = 0;
      let smallest = Infinity;
      let worst = Infinity;
      let j = i;
      while (j < count) {
        const a = values[j] * scale;
        const s = sum * scale + a;
        const big = Math.max(largest, a);
        const small = Math.min(smallest, a);
        const ratio = Math.max((side2 * big) / (s * s), (s * s) / (side2 * small));
        if (ratio > worst) break;
        worst = ratio;
        sum += values[j];
        largest = big;
        smallest = small;
        j++;
      }
      // The last row takes what is left, so rounding leaves no gap.
      const last = j >= count;
      if (w >= h) {
        const thick = last ? w : (sum * scale) / h;
        let at = y;
        for (let k = i; k < j; k++) {
          const len = k === j - 1 ? y + h - at : (values[k] * scale) / thick;
          place(k, x, at, thick, len);
          at += len;
        }
        x += thick;
        w -= thick;
      } else {
        const thick = last ? h : (sum * scale) / w;
        let at = x;
        for (let k = i; k < j; k++) {
          const len = k === j - 1 ? x + w - at : (values[k] * scale) / thick;
          place(k, at, y, len, thick);
          at += len;
        }
        y += thick;
        h -= thick;
      }
      total -= sum;
      i = j;
    }
  }

  // ---- drawing with cushions (van Wijk and van de Wetering) ----
  const canvas = document.getElementById("map");
  const ctx = canvas.getContext("2d", { alpha: false });
  const tip = document.getElementById("tip");
  let W = 0;
  let H = 0;
  let ratio = 1;
  let pixelNode = new Int32Array(0); // the node drawn at each pixel
  let image = null;
  // Every tile of the last drawing: node, depth below the current folder and
  // its rectangle in CSS pixels.
  let tiles = { count: 0, id: new Int32Array(1024), depth: new Int16Array(1024), rect: new Float64Array(4096) };
  let labels = [];
  const HEIGHT = 0.5;
  const FALL = 0.75;
  const LIGHT = (() => {
    const l = [-1, -2, 10];
    const n = Math.hypot(l[0], l[1], l[2]);
    return l.map((v) => v / n);
  })();
  const AMBIENT = 0.3;
  const DIFFUSE = 0.78;
  const SPLIT_AREA = 36; // a folder smaller than this (pixels) is one tile
  const TILE_AREA = 1.5; // tiles below this (pixels) are drawn as one

  function addTile(id, depth, x, y, w, h) {
    if (tiles.count === tiles.id.length) {
      const grow = (a) => {
        const b = new a.constructor(a.length * 2);
        b.set(a);
        return b;
      };
      tiles.id = grow(tiles.id);
      tiles.depth = grow(tiles.depth);
      tiles.rect = grow(tiles.rect);
    }
    const k = tiles.count++;
    tiles.id[k] = id;
    tiles.depth[k] = depth;
    const r = tiles.rect;
    r[k * 4] = x / ratio;
    r[k * 4 + 1] = y / ratio;
    r[k * 4 + 2] = w / ratio;
    r[k * 4 + 3] = h / ratio;
  }

  let columnX = new Float64Array(0); // per column of a tile: x part of the normal
  let columnXX = new Float64Array(0);
  function paintLeaf(id, x, y, w, h, s) {
    const x0 = Math.round(x);
    const x1 = Math.round(x + w);
    const y0 = Math.round(y);
    const y1 = Math.round(y + h);
    if (x1 <= x0 || y1 <= y0) return;
    const rgb = rgbOf(id);
    const r = rgb[0];
    const g = rgb[1];
    const b = rgb[2];
    const px = image.data;
    const n = x1 - x0;
    if (columnX.length < n) {
      columnX = new Float64Array(W);
      columnXX = new Float64Array(W);
    }
    for (let k = 0; k < n; k++) {
      const nx = -(2 * s[1] * (x0 + k + 0.5) + s[0]);
      columnX[k] = nx * LIGHT[0] + LIGHT[2];
      columnXX[k] = nx * nx + 1;
    }
    for (let py = y0; py < y1; py++) {
      const ny = -(2 * s[3] * (py + 0.5) + s[2]);
      const lightY = ny * LIGHT[1];
      const nyy = ny * ny;
      let o = (py * W + x0) * 4;
      const p = py * W + x0;
      pixelNode.fill(id, p, p + n);
      for (let k = 0; k < n; k++) {
        const cos = (columnX[k] + lightY) / Math.sqrt(columnXX[k] + nyy);
        const light = cos > 0 ? AMBIENT + DIFFUSE * cos : AMBIENT;
        px[o] = r * light;
        px[o + 1] = g * light;
        px[o + 2] = b * light;
        px[o + 3] = 255;
        o += 4;
      }
    }
  }

  // One ridge per nesting level, lower the deeper it lies.
  function ridged(s, x, y, w, h, height) {
    const t = s.slice();
    if (w > 0) {
      t[0] += (4 * height * (2 * x + w)) / w;
      t[1] -= (4 * height) / w;
    }
    if (h > 0) {
      t[2] += (4 * height * (2 * y + h)) / h;
      t[3] -= (4 * height) / h;
    }
    return t;
  }

  // inChain: the node is the only folder in its parent, whose label names it.
  function drawNode(id, depth, x, y, w, h, s, height, inChain) {
    addTile(id, depth, x, y, w, h);
    const t = ridged(s, x, y, w, h, height);
    if (isFolder(id) && w * h >= SPLIT_AREA && w >= 2 && h >= 2) {
      const kids = childrenOf(id);
      const n = kids.ids.length;
      if (n > 0) {
        const only = onlyFolderIn(id);
        const total = valueOf(id) || kids.values.reduce((a, b) => a + b, 0);
        // Tiles too small to see are drawn as one, in the folder's colour.
        const scale = (w * h) / total;
        let shown = n;
        while (shown > 1 && kids.values[shown - 1] * scale < TILE_AREA) shown--;
        let values = kids.values;
        if (shown < n) {
          values = kids.values.slice(0, shown + 1);
          let rest = total;
          for (let k = 0; k < shown; k++) rest -= kids.values[k];
          values[shown] = Math.max(rest, 0);
        }
        const count = shown < n ? shown + 1 : n;
        squarify(values, count, total, x, y, w, h, (k, cx, cy, cw, ch) => {
          if (k < shown || shown === n) drawNode(kids.ids[k], depth + 1, cx, cy, cw, ch, t, height * FALL, kids.ids[k] === only);
          else paintLeaf(id, cx, cy, cw, ch, ridged(t, cx, cy, cw, ch, height * FALL));
        });
        // Folders at any depth are named where the name has room; a chain
        // is named once, at its top.
        if (!inChain && w > 70 && h > 26) labels.push([id, x, y, w, h, depth]);
        return;
      }
    }
    paintLeaf(id, x, y, w, h, t);
    if (!inChain && w > 60 && h > 18 && depth <= 2) labels.push([id, x, y, w, h, depth]);
  }

  let current = 0;
  function draw() {
    const t0 = performance.now();
    const box = canvas.getBoundingClientRect();
    ratio = Math.min(window.devicePixelRatio || 1, 2);
    W = Math.max(1, Math.round(box.width * ratio));
    H = Math.max(1, Math.round(box.height * ratio));
    if (canvas.width !== W || canvas.height !== H) {
      canvas.width = W;
      canvas.height = H;
    }
    drawnSize = box.width + "x" + box.height;
    image = ctx.createImageData(W, H);
    if (pixelNode.length !== W * H) pixelNode = new Int32Array(W * H);
    pixelNode.fill(-1);
    tiles.count = 0;
    labels = [];
    if (valueOf(current) > 0) {
      const kids = childrenOf(current);
      const total = valueOf(current);
      const s = [0, 0, 0, 0];
      const scale = (W * H) / total;
      let shown = kids.ids.length;
      while (shown > 1 && kids.values[shown - 1] * scale < TILE_AREA) shown--;
      const values = kids.values.slice(0, shown);
      let rest = total;
      for (let k = 0; k < shown; k++) rest -= values[k];
      const all = shown < kids.ids.length ? Float64Array.from([...values, Math.max(rest, 0)]) : values;
      squarify(all, all.length, total, 0, 0, W, H, (k, x, y, w, h) => {
        if (k < shown) drawNode(kids.ids[k], 1, x, y, w, h, s, HEIGHT, false);
        else paintLeaf(current, x, y, w, h, ridged(s, x, y, w, h, HEIGHT));
      });
    }
    const t1 = performance.now();
    putImage();
    const t2 = performance.now();
    drawLabels();
    drawHighlight();
    if (pointer) showTip(pointer);
    lastDrawMs = performance.now() - t0;
    drawParts = { layoutAndShading: t1 - t0, put: t2 - t1, labels: performance.now() - t2, tiles: tiles.count };
  }
  let lastDrawMs = 0;
  let drawParts = {};

  // The map again with the search's hits as they are now.
  function paintMarks() {
    if (!image) return;
    putImage();
    drawLabels();
    drawHighlight();
  }

  // The longest start of text that fits in room with "\u2026" after it, or
  // null when fewer than three characters would be left.
  function cutEnd(text, room) {
    if (ctx.measureText(text).width <= room) return text;
    while (text.length > 1 && ctx.measureText(text + "\u2026").width > room) text = text.slice(0, -1);
    return text.length < 3 ? null : text + "\u2026";
  }
  // The label of a chain of folders, each the only entry of the one before:
  // their names joined, or where that is too long, the deepest names after
  // "\u2026/", as the deepest is the folder the tile is made of.
  function chainLabel(chain, room) {
    const joined = (from) => chain.slice(from).map((f) => names[F.name[f]]).join(delimiter);
    const full = joined(0);
    if (ctx.measureText(full).width <= room) return full;
    const tail = (k) => "\u2026" + delimiter + joined(chain.length - k);
    let lo = 0;
    let hi = chain.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (ctx.measureText(tail(mid)).width <= room) lo = mid;
      else hi = mid - 1;
    }
    return lo > 0 ? tail(lo) : cutEnd(names[F.name[chain[chain.length - 1]]], room);
  }

  let placedLabels = [];
  function drawLabels() {
    ctx.save();
    ctx.textBaseline = "top";
    const placed = [];
    placedLabels = [];
    // A folder's label is placed before those of what it holds: its first
    // file's tile shares its top left corner and would otherwise hide it.
    labels.sort((a, b) => a[5] - b[5]);
    for (const [id, x, y, w, h, depth] of labels) {
      const size = Math.round((depth <= 1 ? 12.5 : 11) * ratio);
      if (h < size + 6 * ratio) continue;
      ctx.font = (isFolder(id) ? "600 " : "") + size + "px system-ui, sans-serif";
      const room = w - 8 * ratio;
      const chain = [id];
      if (isFolder(id)) for (let f = onlyFolderIn(id); f >= 0; f = onlyFolderIn(f)) chain.push(f);
      const text = chain.length > 1 ? chainLabel(chain, room) : cutEnd(nameOf(id), room);
      if (text === null) continue;
      const box = [x, y, x + ctx.measureText(text).width + 8 * ratio, y + size + 6 * ratio];
      if (placed.some((p) => box[0] < p[2] && p[0] < box[2] && box[1] < p[3] && p[1] < box[3])) continue;
      placed.push(box);
      placedLabels.push({ path: pathOf(chain[chain.length - 1]), text: text, depth: depth });
      ctx.fillStyle = "rgba(0,0,0,0.55)";
      ctx.fillText(text, x + 4 * ratio + 1, y + 3 * ratio + 1);
      ctx.fillStyle = "rgba(255,255,255,0.96)";
      ctx.fillText(text, x + 4 * ratio, y + 3 * ratio);
    }
    ctx.restore();
  }

  let highlight = -1;
  function drawHighlight() {
    if (highlight < 0) return;
    for (let k = 0; k < tiles.count; k++) {
      if (tiles.id[k] !== highlight) continue;
      const r = tiles.rect.subarray(k * 4, k * 4 + 4);
      ctx.save();
      ctx.strokeStyle = "#ffffff";
      ctx.lineWidth = 3 * ratio;
      ctx.strokeRect(r[0] * ratio + 1.5 * ratio, r[1] * ratio + 1.5 * ratio, r[2] * ratio - 3 * ratio, r[3] * ratio - 3 * ratio);
      ctx.restore();
      return;
    }
  }

  // The search's hits are framed on the map; a hit too small to have a
  // tile of its own frames the smallest tile that holds it.
  const HIT_RGB = [255, 214, 0];
  let tileOfNode = new Int32Array(0);
  let hitTiles = [];
  function findHits() {
    hitTiles = [];
    if (!found || found.ids.length === 0) return;
    const nodes = REST0 + folderCount;
    if (tileOfNode.length !== nodes) tileOfNode = new Int32Array(nodes);
    tileOfNode.fill(-1);
    for (let k = 0; k < tiles.count; k++) tileOfNode[tiles.id[k]] = k;
    const NONE = -2; // nothing drawn holds it but the whole map
    const marked = new Uint8Array(tiles.count);
    const climbed = [];
    for (const id of found.ids) {
      let n = id;
      while (tileOfNode[n] === -1 && n !== current) {
        if (isFolder(n)) climbed.push(n);
        n = isFolder(n) ? F.parent[n] : folderOf(n);
      }
      const k = n === current ? NONE : tileOfNode[n];
      // Folders climbed through hold the same answer for the hits after.
      for (const f of climbed) tileOfNode[f] = k;
      climbed.length = 0;
      if (k >= 0 && !marked[k]) {
        marked[k] = 1;
        hitTiles.push(k);
      }
    }
  }
  // The shaded tiles onto the canvas, the hits framed in a copy: a dark
  // line, two lines of the hits' colour, a dark line, inside each tile's
  // edge. Written as pixels, as a search can frame tens of thousands of
  // tiles, which the canvas would take far longer to stroke.
  let framed = null;
  function putImage() {
    findHits();
    if (hitTiles.length === 0) {
      ctx.putImageData(image, 0, 0);
      return;
    }
    if (!framed || framed.width !== W || framed.height !== H) framed = ctx.createImageData(W, H);
    const px = framed.data;
    px.set(image.data);
    const line = Math.max(1, Math.round(ratio));
    const edge = 4 * line;
    const r = tiles.rect;
    const mark = (x, d) => {
      const o = x * 4;
      const level = (d / line) | 0;
      if (level === 0 || level === 3) {
        px[o] *= 0.35;
        px[o + 1] *= 0.35;
        px[o + 2] *= 0.35;
      } else if (level < 3) {
        px[o] = HIT_RGB[0];
        px[o + 1] = HIT_RGB[1];
        px[o + 2] = HIT_RGB[2];
      }
    };
    for (const k of hitTiles) {
      const x0 = Math.max(0, Math.round(r[k * 4] * ratio));
      const x1 = Math.min(W, Math.round((r[k * 4] + r[k * 4 + 2]) * ratio));
      const y0 = Math.max(0, Math.round(r[k * 4 + 1] * ratio));
      const y1 = Math.min(H, Math.round((r[k * 4 + 1] + r[k * 4 + 3]) * ratio));
      for (let y = y0; y < y1; y++) {
        const dy = Math.min(y - y0, y1 - 1 - y);
        const row = y * W;
        // Away from the top and bottom, only the bands at the sides.
        const left = dy < edge ? x1 : Math.min(x0 + edge, x1);
        for (let x = x0; x < left; x++) mark(row + x, Math.min(dy, x - x0, x1 - 1 - x));
        for (let x = Math.max(left, x1 - edge); x < x1; x++) mark(row + x, Math.min(dy, x - x0, x1 - 1 - x));
      }
    }
    ctx.putImageData(framed, 0, 0);
  }

  // ---- location: the fragment names the folder, so back and forward work ----
  function fragmentOf(f) {
    const parts = [];
    for (let g = f; g > 0; g = F.parent[g]) parts.push(encodeURIComponent(names[F.name[g]]));
    return "#/" + parts.reverse().join("/");
  }
  function folderOfFragment(hash) {
    if (!hash.startsWith("#/")) return 0;
    let f = 0;
    for (const part of hash.slice(2).split("/")) {
      if (part === "") continue;
      let name;
      try {
        name = decodeURIComponent(part);
      } catch (e) {
        return f;
      }
      let next = -1;
      for (let k = subStart[f]; k < subStart[f + 1]; k++)
        if (names[F.name[subList[k]]] === name) {
          next = subList[k];
          break;
        }
      if (next < 0) return f;
      f = next;
    }
    return f;
  }
  function go(f) {
    const hash = fragmentOf(f);
    if (location.hash === hash || (f === 0 && location.hash === "")) show(f);
    else location.hash = hash;
  }
  window.addEventListener("hashchange", () => show(folderOfFragment(location.hash)));

  // ---- breadcrumb, table, notes ----
  const crumbs = document.getElementById("crumbs");
  const sideTitle = document.getElementById("side-title");
  const table = document.getElementById("table");
  const head = table.tHead.rows[0];
  const body = table.tBodies[0];
  const more = document.getElementById("more");
  const notes = document.getElementById("notes");
  const search = document.getElementById("search");

  function el(tag, text, cls) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  }

  function showCrumbs() {
    crumbs.replaceChildren();
    const chain = [];
    for (let f = current; f >= 0; f = F.parent[f]) chain.push(f);
    chain.reverse().forEach((f, i) => {
      if (i) crumbs.append(el("span", delimiter, "sep"));
      const b = el("button", names[F.name[f]]);
      b.type = "button";
      b.title = pathOf(f);
      if (f === current) b.setAttribute("aria-current", "page");
      else b.addEventListener("click", () => go(f));
      crumbs.append(b);
    });
  }

  const COLUMNS = [
    { key: "name", title: "Name", value: (id) => nameOf(id).toLowerCase() },
    { key: "disk", title: "On disk", value: diskOf, text: (id) => bytes(diskOf(id)) },
    { key: "size", title: "Size", value: sizeOf, text: (id) => bytes(sizeOf(id)) },
    { key: "files", title: "Files", value: filesOf, text: (id) => filesOf(id).toLocaleString("en") },
    { key: "modified", title: "Modified", value: modifiedOf, text: (id) => day(modifiedOf(id)) },
  ];
  if (hasGrowth)
    COLUMNS.push({
      key: "growth",
      title: "Change",
      value: (id) => {
        const b = beforeOf(id);
        return b === undefined ? -Infinity : b < 0 ? Infinity : sizeOf(id) - b;
      },
      text: growthText,
    });
  let sortKey = measure;
  let sortDown = true;
  const ROWS = 300;

  function showHead() {
    head.replaceChildren();
    for (const c of COLUMNS) {
      const th = el("th", c.title);
      th.dataset.key = c.key;
      th.scope = "col";
      if (c.key === sortKey) th.setAttribute("aria-sort", sortDown ? "descending" : "ascending");
      th.addEventListener("click", () => {
        if (sortKey === c.key) sortDown = !sortDown;
        else {
          sortKey = c.key;
          sortDown = c.key !== "name";
        }
        showHead();
        showRows();
      });
      head.append(th);
    }
  }

  // The rows: the current folder's contents, or what the search found.
  let found = null;
  function rowIds() {
    if (found) return found.ids;
    const ids = [];
    for (let k = subStart[current]; k < subStart[current + 1]; k++) ids.push(subList[k]);
    for (let i = fileStart[current]; i < fileStart[current + 1]; i++) ids.push(FILE0 + i);
    if (F.restCount[current] > 0) ids.push(REST0 + current);
    return ids;
  }

  // The first `limit` of ids in the order of the sort column: a search can
  // find most of a million entries, of which only the first rows are shown.
  function firstRows(ids, limit) {
    const column = COLUMNS.find((c) => c.key === sortKey);
    // Negative when row a comes first.
    const before = (a, b) => {
      const order = a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
      return (sortDown ? -order : order) || a.id - b.id;
    };
    let best = [];
    let worst = null; // the last of `best` once it is full
    for (const id of ids) {
      const row = { id: id, key: column.value(id) };
      if (worst && before(row, worst) >= 0) continue;
      best.push(row);
      if (best.length >= 2 * limit) {
        best.sort(before);
        best.length = limit;
        worst = best[limit - 1];
      }
    }
    best.sort(before);
    if (best.length > limit) best.length = limit;
    return best.map((row) => row.id);
  }

  function showRows() {
    const all = rowIds();
    const ids = firstRows(all, ROWS);
    body.replaceChildren();
    rowNames = [];
    const frag = document.createDocumentFragment();
    for (const id of ids) {
      const tr = el("tr", undefined, isFolder(id) ? "folder" : isFile(id) ? "file" : "merged");
      tr.dataset.node = String(id);
      for (const c of COLUMNS) {
        const td = el("td");
        td.dataset.key = c.key;
        if (c.key === "name") {
          if (isFile(id)) {
            const sw = el("span", undefined, "swatch");
            const rgb = rgbOf(id);
            sw.style.background = "rgb(" + rgb.join(",") + ")";
            td.append(sw);
          }
          const text = found ? relativePath(id) : nameOf(id);
          const span = el("span", text);
          td.append(span);
          td.title = pathOf(id);
          rowNames.push({ span: span, text: text });
        } else {
          td.textContent = c.text(id);
          if (c.key === "growth") {
            const b = beforeOf(id);
            td.className = b === undefined ? "" : b < 0 ? "new" : sizeOf(id) > b ? "up" : sizeOf(id) < b ? "down" : "";
          }
        }
        tr.append(td);
      }
      tr.addEventListener("click", () => {
        if (isFolder(id)) go(id);
        else {
          highlight = id;
          if (folderOf(id) !== current) go(folderOf(id));
          else draw();
        }
      });
      tr.addEventListener("mouseenter", () => {
        highlight = id;
        draw();
      });
      frag.append(tr);
    }
    body.append(frag);
    fitNames();
    more.textContent = all.length > ROWS ? "and " + (all.length - ROWS).toLocaleString("en") + " more" : "";
  }

  // A name or path too long for its cell is cut in the middle, so that its
  // end, which tells similar paths apart, stays in view; the cell's tooltip
  // holds the whole path. Cut again whenever the list changes width.
  let rowNames = [];
  const measurer = document.createElement("canvas").getContext("2d");
  function middleCut(text, room, width) {
    if (width(text) <= room) return text;
    const chars = Array.from(text);
    const slash = text.lastIndexOf(delimiter);
    const nameLength = slash < 0 ? 0 : Array.from(text.slice(slash + 1)).length;
    // Of n characters kept, two thirds come from the end, or the whole last
    // name of a path where that is more.
    const kept = (n) => {
      const tail = Math.min(n, Math.max(Math.ceil((2 * n) / 3), nameLength));
      return chars.slice(0, n - tail).join("") + "\u2026" + chars.slice(chars.length - tail).join("");
    };
    let lo = 0;
    let hi = chars.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (width(kept(mid)) <= room) lo = mid;
      else hi = mid - 1;
    }
    return kept(lo);
  }
  function fitNames() {
    // Rows of one kind (folder, file, merged tile) share their cell's room
    // and font: each kind is measured once, and all are measured before any
    // is cut, so the list is laid out once.
    const kinds = new Map();
    for (const { span } of rowNames) {
      const td = span.parentElement;
      const kind = td.parentElement.className;
      if (kinds.has(kind)) continue;
      const cell = td.getBoundingClientRect();
      const style = getComputedStyle(span);
      kinds.set(kind, {
        room: cell.right - (parseFloat(getComputedStyle(td).paddingRight) || 0) - span.getBoundingClientRect().left - 1,
        font: style.fontStyle + " " + style.fontWeight + " " + style.fontSize + " " + style.fontFamily,
        hidden: cell.width === 0,
      });
    }
    for (const { span, text } of rowNames) {
      const fit = kinds.get(span.parentElement.parentElement.className);
      if (fit.hidden) continue; // cut when the list is shown again
      if (fit.font !== measurer.fontSet) {
        measurer.font = fit.font;
        measurer.fontSet = fit.font;
      }
      const shown = middleCut(text, fit.room, (t) => measurer.measureText(t).width);
      if (span.textContent !== shown) span.textContent = shown;
    }
  }
  let fitTimer = 0;
  new ResizeObserver(() => {
    clearTimeout(fitTimer);
    fitTimer = setTimeout(fitNames, 30);
  }).observe(table);

  function relativePath(id) {
    const parts = [nameOf(id)];
    for (let f = isFolder(id) ? F.parent[id] : folderOf(id); f > current && f >= 0; f = F.parent[f])
      parts.push(names[F.name[f]]);
    return parts.reverse().join(delimiter);
  }

  function showNotes() {
    notes.replaceChildren();
    let unread = 0;
    for (let f = current; f < folderEnd[current]; f++) unread += F.unread[f];
    if (unread > 0)
      notes.append(
        el("div", unread.toLocaleString("en") + (unread === 1 ? " folder below here could not be read: " : " folders below here could not be read: ") + "what they hold is not counted."),
      );
    if (colouring === "growth" && !hasGrowth)
      notes.append(el("div", "No earlier scan: growth needs the scan history (/sqlite or /odbc)."));
    if (colouring === "dupes" && !hasDupes)
      notes.append(el("div", "No duplicates looked for: they need /dupes in the same run."));
  }

  function showTitle() {
    const f = current;
    sideTitle.textContent =
      pathOf(f) + " \u2014 " + bytes(valueOf(f)) + (measure === "disk" ? " on disk, " : ", ") + filesOf(f).toLocaleString("en") + " files";
  }

  // ---- search below the current folder ----
  // Every folder and file of the page below the current folder whose name
  // holds the text, however many; the table shows the first of them in its
  // order (largest first unless sorted otherwise).
  const foundLine = document.getElementById("found");
  let lowerNames = null;
  // andMap: outline the hits on the map drawn now (not when the map is to
  // be drawn anew anyway).
  function runSearch(andMap = true) {
    const q = search.value.trim().toLowerCase();
    foundLine.replaceChildren();
    if (!q) {
      found = null;
      showRows();
      if (andMap) paintMarks();
      return;
    }
    if (!lowerNames) lowerNames = names.map((n) => n.toLowerCase());
    // Each name is looked at once, however many entries share it.
    const hit = new Uint8Array(names.length);
    for (let k = 0; k < names.length; k++) if (lowerNames[k].includes(q)) hit[k] = 1;
    const ids = [];
    for (let f = current + 1; f < folderEnd[current]; f++) if (hit[F.name[f]]) ids.push(f);
    const end = fileStart[folderEnd[current]];
    for (let i = fileStart[current]; i < end; i++) if (hit[FI.name[i]]) ids.push(FILE0 + i);
    found = { ids };
    showRows();
    if (andMap) paintMarks();
    let merged = 0;
    for (let f = current; f < folderEnd[current]; f++) merged += F.restCount[f];
    foundLine.textContent =
      ids.length === 0
        ? "Nothing below this folder is named like that."
        : ids.length.toLocaleString("en") + (ids.length === 1 ? " name matches." : " names match.");
    if (merged > 0)
      foundLine.append(
        el("span", " The " + merged.toLocaleString("en") + " small files merged into one tile per folder are not in the page and not searched.", "aside"),
      );
  }
  let searchTimer = 0;
  search.addEventListener("input", () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => runSearch(), 120);
  });

  // ---- tooltip and clicks on the map ----
  function nodeAt(event) {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) * ratio);
    const y = Math.floor((event.clientY - box.top) * ratio);
    if (x < 0 || y < 0 || x >= W || y >= H) return -1;
    return pixelNode[y * W + x];
  }
  // Where the pointer was last seen over the map: the map changes under a
  // still pointer when it zooms, and the tooltip must name the new tile.
  let pointer = null;
  function showTip(event) {
    pointer = { clientX: event.clientX, clientY: event.clientY };
    const id = nodeAt(event);
    if (id < 0) {
      tip.hidden = true;
      return;
    }
    tip.replaceChildren();
    tip.append(el("div", pathOf(id), "path"));
    const rows = el("table");
    const row = (k, v) => {
      if (v === "") return;
      const tr = el("tr");
      tr.append(el("td", k), el("td", v));
      rows.append(tr);
    };
    row("Size on disk", bytes(diskOf(id)));
    row("Size", bytes(sizeOf(id)));
    row("Files", filesOf(id).toLocaleString("en"));
    row("Modified", day(modifiedOf(id)));
    if (isFile(id)) {
      const i = id - FILE0;
      let type = data.categories[FI.category[i]].name;
      if (lookOf[i])
        type += " \u2014 coloured as " + data.categories[colourCategory(i)].name +
          (lookOf[i] === LIBRARY ? ": a shared library by its name" : ": an executable file");
      row("Type", type);
    }
    if (hasGrowth) row("Since " + data.previousDate.slice(0, 8), growthText(id));
    tip.append(rows);
    tip.hidden = false;
    const pane = tip.parentElement.getBoundingClientRect();
    let left = event.clientX - pane.left + 14;
    let top = event.clientY - pane.top + 14;
    if (left + tip.offsetWidth > pane.width) left = Math.max(0, event.clientX - pane.left - tip.offsetWidth - 14);
    if (top + tip.offsetHeight > pane.height) top = Math.max(0, event.clientY - pane.top - tip.offsetHeight - 14);
    tip.style.left = left + "px";
    tip.style.top = top + "px";
  }
  canvas.addEventListener("mousemove", showTip);
  canvas.addEventListener("mouseleave", () => {
    pointer = null;
    tip.hidden = true;
  });
  canvas.addEventListener("click", (event) => {
    const id = nodeAt(event);
    if (id < 0) return;
    // One level towards the tile clicked.
    let f = isFolder(id) ? id : folderOf(id);
    if (f === current || f < current || f >= folderEnd[current]) return;
    while (F.parent[f] !== current) f = F.parent[f];
    go(f);
  });

  // ---- controls, legend ----
  const measureBox = document.getElementById("measure");
  measureBox.value = measure;
  measureBox.addEventListener("change", () => {
    measure = measureBox.value;
    refresh();
  });
  const colourBox = document.getElementById("colouring");
  if (!hasGrowth) colourBox.querySelector('option[value="growth"]').textContent = "Growth (no earlier scan)";
  if (!hasDupes) colourBox.querySelector('option[value="dupes"]').textContent = "Duplicates (without /dupes)";
  colourBox.addEventListener("change", () => {
    colouring = colourBox.value;
    showLegend();
    refresh();
  });

  const legend = document.getElementById("legend");
  function showLegend() {
    legend.replaceChildren();
    const key = (rgb, text) => {
      const item = el("span");
      const sw = el("span", undefined, "key");
      sw.style.background = "rgb(" + rgb.join(",") + ")";
      item.append(sw, document.createTextNode(text));
      legend.append(item);
    };
    if (colouring === "growth") {
      key([236, 72, 60], "grown");
      key([46, 170, 120], "shrunk");
      key([176, 112, 232], "new");
      key([170, 176, 186], "unchanged");
      return;
    }
    if (colouring === "dupes") {
      key(DUPE_RGB[2], "copy wasting space");
      key(DUPE_RGB[1], "copy kept");
      key(DUPE_RGB[0], "no copy");
      return;
    }
    const used = new Uint8Array(data.categories.length);
    for (let i = 0; i < fileCount; i++) used[colourCategory(i)] = 1;
    data.categories.forEach((c, k) => {
      if (used[k]) key(categoryRgb[k], c.name);
    });
    key(MERGED_RGB, "small files, merged");
  }

  document.getElementById("scan-date").textContent = "scan of " + data.scanDate;
  document.title = names[F.name[0]] + " \u2014 Tarvelo treemap";

  function show(f) {
    current = f;
    highlight = -1;
    found = null;
    if (search.value) runSearch(false);
    showCrumbs();
    showTitle();
    showNotes();
    showRows();
    draw();
  }
  function refresh() {
    showTitle();
    showNotes();
    showRows();
    draw();
  }
  // The map is drawn again whenever its pane changes size: the window, the
  // list's width, the list hidden or shown.
  let resizeTimer = 0;
  let drawnSize = "";
  new ResizeObserver(() => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      const box = canvas.getBoundingClientRect();
      const size = box.width + "x" + box.height;
      if (size !== drawnSize) draw();
    }, 60);
  }).observe(canvas.parentElement);

  // ---- the list beside the map: hidden, shown, dragged wider or narrower ----
  const side = document.getElementById("side");
  const splitter = document.getElementById("splitter");
  const panelButton = document.getElementById("panel");
  const MIN_SIDE = 200;
  const MIN_MAP = 240;
  function setSideWidth(width) {
    const room = side.parentElement.clientWidth - splitter.offsetWidth - 20;
    const w = Math.round(Math.max(MIN_SIDE, Math.min(width, room - MIN_MAP)));
    side.style.width = w + "px";
    splitter.setAttribute("aria-valuenow", String(w));
  }
  panelButton.addEventListener("click", () => {
    const hide = !side.hidden;
    side.hidden = hide;
    splitter.hidden = hide;
    panelButton.setAttribute("aria-pressed", String(!hide));
  });
  splitter.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    splitter.setPointerCapture(event.pointerId);
    splitter.classList.add("dragging");
    const startX = event.clientX;
    const startWidth = side.getBoundingClientRect().width;
    const move = (e) => setSideWidth(startWidth + startX - e.clientX);
    const end = () => {
      splitter.classList.remove("dragging");
      splitter.removeEventListener("pointermove", move);
      splitter.removeEventListener("pointerup", end);
      splitter.removeEventListener("pointercancel", end);
    };
    splitter.addEventListener("pointermove", move);
    splitter.addEventListener("pointerup", end);
    splitter.addEventListener("pointercancel", end);
  });
  splitter.addEventListener("keydown", (event) => {
    const step = event.shiftKey ? 100 : 24;
    const width = side.getBoundingClientRect().width;
    if (event.key === "ArrowLeft") setSideWidth(width + step);
    else if (event.key === "ArrowRight") setSideWidth(width - step);
    else return;
    event.preventDefault();
  });
  splitter.addEventListener("dblclick", () => {
    side.style.width = "";
    splitter.removeAttribute("aria-valuenow");
  });

  // ---- keyboard: Backspace or Escape goes up a level ----
  document.addEventListener("keydown", (event) => {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key !== "Backspace" && event.key !== "Escape") return;
    const t = event.target;
    if (t === search) {
      // Backspace edits the text; Escape empties it first, then goes up.
      if (event.key === "Backspace") return;
      if (search.value) {
        event.preventDefault();
        search.value = "";
        runSearch();
        return;
      }
    } else if (t instanceof HTMLInputElement || t instanceof HTMLSelectElement || t instanceof HTMLTextAreaElement || t.isContentEditable) {
      return;
    }
    if (current === 0) return;
    event.preventDefault();
    go(F.parent[current]);
  });

  // What the page drew, for checks: read only.
  window.tarveloTreemap = Object.freeze({
    measure: () => measure,
    current: () => pathOf(current),
    lastDrawMs: () => lastDrawMs,
    drawParts: () => Object.freeze(Object.assign({}, drawParts)),
    // The labels of the last drawing, as drawn (cut short with "\u2026").
    labels: () => placedLabels.map((l) => Object.assign({}, l)),
    // Draws the current folder again; the time it took in milliseconds.
    redraw: () => {
      draw();
      return lastDrawMs;
    },
    // The tiles of the last drawing: path, depth below the current folder
    // (1: its own contents), value of the measure and rectangle in CSS pixels.
    tiles: () => {
      const out = [];
      for (let k = 0; k < tiles.count; k++) {
        const id = tiles.id[k];
        const r = tiles.rect;
        out.push(
          Object.freeze({
            path: pathOf(id),
            kind: isFolder(id) ? "folder" : isFile(id) ? "file" : "merged",
            depth: tiles.depth[k],
            value: valueOf(id),
            x: r[k * 4],
            y: r[k * 4 + 1],
            w: r[k * 4 + 2],
            h: r[k * 4 + 3],
          }),
        );
      }
      return Object.freeze(out);
    },
    size: () => Object.freeze({ width: W / ratio, height: H / ratio }),
    // The tiles outlined as the search's hits: path and rectangle.
    hits: () =>
      hitTiles.map((k) =>
        Object.freeze({
          path: pathOf(tiles.id[k]),
          x: tiles.rect[k * 4],
          y: tiles.rect[k * 4 + 1],
          w: tiles.rect[k * 4 + 2],
          h: tiles.rect[k * 4 + 3],
        }),
      ),
    hitColour: () => HIT_RGB.slice(),
  });

  showHead();
  showLegend();
  show(folderOfFragment(location.hash));
  document.documentElement.dataset.ready = String(performance.now());
})();
