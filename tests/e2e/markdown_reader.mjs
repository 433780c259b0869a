// A second CommonMark + GFM reader for the Markdown export's readback test:
// micromark with its GFM extension. Reads Markdown texts separated by the
// record separator (0x1E) from standard input and writes, for each text, the
// syntax tree as cmark-gfm's XML would give it and (with the argument
// "html", else nothing) the HTML with raw HTML passed through, each followed
// by the record separator. With "html", two more readers' HTML follows
// micromark's in the same record, each after the unit separator (0x1F):
// markdown-it's and marked's, with GFM and their links in text.
//
// The tree takes literal autolinks from micromark's own tokens, as its HTML
// does: the tree utility's extra pass would link addresses in text whatever
// escapes the Markdown wrote around them.
import { fromMarkdown } from 'mdast-util-from-markdown';
import { gfmFromMarkdown } from 'mdast-util-gfm';
import { micromark } from 'micromark';
import { gfm, gfmHtml } from 'micromark-extension-gfm';
import MarkdownIt from 'markdown-it';
import { marked } from 'marked';

const RS = '\x1e';
const US = '\x1f';

function escape(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function element(name, attributes, inner) {
  const attrs = Object.entries(attributes).map(([k, v]) => ` ${k}="${escape(v)}"`).join('');
  return inner === undefined ? `<${name}${attrs} />` : `<${name}${attrs}>${inner}</${name}>`;
}

function children(node) {
  return (node.children || []).map(xml).join('');
}

function xml(node) {
  switch (node.type) {
    case 'root': return element('document', {}, children(node));
    case 'paragraph': return element('paragraph', {}, children(node));
    case 'heading': return element('heading', { level: node.depth }, children(node));
    case 'list': return element('list', { type: node.ordered ? 'ordered' : 'bullet' }, children(node));
    case 'listItem':
      return typeof node.checked === 'boolean'
        ? element('tasklist', { completed: node.checked ? 'true' : 'false' }, children(node))
        : element('item', {}, children(node));
    case 'blockquote': return element('block_quote', {}, children(node));
    case 'code': return element('code_block', {}, escape(node.value + '\n'));
    case 'thematicBreak': return element('thematic_break', {});
    case 'table': return element('table', {}, children(node));
    case 'tableRow': return element('table_row', {}, children(node));
    case 'tableCell': return element('table_cell', {}, children(node));
    case 'html': return element('html', {}, escape(node.value));
    case 'text': return element('text', {}, escape(node.value));
    case 'break': return element('linebreak', {});
    case 'inlineCode': return element('code', {}, escape(node.value));
    case 'emphasis': return element('emph', {}, children(node));
    case 'strong': return element('strong', {}, children(node));
    case 'delete': return element('strikethrough', {}, children(node));
    case 'link': return element('link', { destination: node.url }, children(node));
    case 'image': return element('image', { destination: node.url }, element('text', {}, escape(node.alt || '')));
    default: return element(node.type, {}, escape(node.value ?? '') + children(node));
  }
}

const withHtml = process.argv[2] === 'html';
const markdownIt = new MarkdownIt({ html: true, linkify: true });
const treeExtensions = gfmFromMarkdown().map((extension) => ({ ...extension, transforms: [] }));

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const texts = input.split(RS);
  texts.pop();  // every text ends with a separator
  let out = '';
  for (const text of texts) {
    const tree = fromMarkdown(text, { extensions: [gfm()], mdastExtensions: treeExtensions });
    out += xml(tree) + RS;
    if (withHtml) {
      out += micromark(text, { allowDangerousHtml: true, extensions: [gfm()], htmlExtensions: [gfmHtml()] });
      out += US + markdownIt.render(text) + US + marked.parse(text, { gfm: true, async: false });
    }
    out += RS;
  }
  process.stdout.write(out);
});
