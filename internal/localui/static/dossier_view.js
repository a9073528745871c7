// Draws a dossier (Markdown as the program writes it: headings, lists,
// tables, paragraphs, **bold** and `code`) as formatted text. Everything is
// built from text nodes: markup inside the document stays text.
import { el, fill } from './studio.js';

// inline splits a line into text, <strong> and <code> pieces.
function inline(text) {
  const out = [];
  const pattern = /\*\*(.+?)\*\*|`([^`]+)`/g;
  let last = 0;
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
    if (m.index > last) out.push(text.slice(last, m.index));
    out.push(m[1] != null ? el('strong', {}, inline(m[1])) : el('code', { text: m[2] }));
    last = pattern.lastIndex;
  }
  if (last < text.length) out.push(text.slice(last));
  return out;
}

function cells(line) {
  return line.trim().replace(/^\|/, '').replace(/\|$/, '').split('|').map((c) => c.trim());
}

const isTableRule = (line) => /^\|?\s*:?-{3,}:?\s*(\|\s*:?-{3,}:?\s*)*\|?$/.test(line.trim());

// markdownNodes turns the document into a list of block elements.
export function markdownNodes(md) {
  const lines = String(md || '').split(/\r?\n/);
  const blocks = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    const heading = line.match(/^(#{1,6})\s+(.*)$/);
    if (!line.trim()) {
      i += 1;
    } else if (heading) {
      blocks.push(el('h' + Math.min(6, heading[1].length + 2), {}, inline(heading[2])));
      i += 1;
    } else if (line.trim().startsWith('|') && i + 1 < lines.length && isTableRule(lines[i + 1])) {
      const head = cells(line);
      const align = cells(lines[i + 1]).map((c) => (c.endsWith(':') ? 'right' : ''));
      i += 2;
      const rows = [];
      while (i < lines.length && lines[i].trim().startsWith('|')) rows.push(cells(lines[i++]));
      blocks.push(el('div', { class: 'md-table' }, el('table', { class: 'table' },
        el('thead', {}, el('tr', {}, head.map((h, k) => el('th', { class: align[k] ? 'num' : '' }, inline(h))))),
        el('tbody', {}, rows.map((r) => el('tr', {}, r.map((c, k) => el('td', { class: align[k] ? 'num' : '' }, inline(c)))))))));
    } else if (/^\s*[-*]\s+/.test(line)) {
      const items = [];
      while (i < lines.length && /^\s*[-*]\s+/.test(lines[i])) items.push(lines[i++].replace(/^\s*[-*]\s+/, ''));
      blocks.push(el('ul', {}, items.map((t) => el('li', {}, inline(t)))));
    } else {
      const para = [];
      while (i < lines.length && lines[i].trim() && !/^(#{1,6}\s|\s*[-*]\s|\|)/.test(lines[i])) para.push(lines[i++]);
      if (!para.length) para.push(lines[i++]);
      blocks.push(el('p', {}, inline(para.join(' '))));
    }
  }
  return blocks;
}

export function drawDossier(target, md) {
  const node = fill(target, markdownNodes(md));
  node.dataset.source = String(md || '');
  return node;
}
