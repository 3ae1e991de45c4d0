import { LitElement, css, html, nothing } from 'lit';
import { live } from 'lit/directives/live.js';
import { baseKeymap, setBlockType, toggleMark, wrapIn, lift, chainCommands, exitCode } from 'prosemirror-commands';
import { history, redo, undo } from 'prosemirror-history';
import { InputRule, inputRules, textblockTypeInputRule, wrappingInputRule } from 'prosemirror-inputrules';
import { keymap } from 'prosemirror-keymap';
import type { MarkType, NodeType } from 'prosemirror-model';
import { liftListItem, sinkListItem, splitListItem, wrapInList } from 'prosemirror-schema-list';
import { EditorState, type Command, type Transaction } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { $l } from '../../i18n/i18n';
import '../button/button';
import '../icon/icon';
import type { IconName } from '../icon/icons';
import { noteSchema as schema, parseMarkdown, serializeMarkdown } from './markdown-doc';

type TextStyle = 'paragraph' | 'h1' | 'h2' | 'h3' | '';

/** Whether `state`'s selection lies entirely in nodes of `type` (or its ancestors are). */
function inNode(state: EditorState, type: NodeType): boolean {
  const { $from, $to } = state.selection;
  for (let d = $from.depth; d > 0; d--) {
    if ($from.node(d).type === type) return $to.end(d) >= $to.pos && $to.depth >= d;
  }
  return false;
}

function markActive(state: EditorState, type: MarkType): boolean {
  const { from, $from, to, empty } = state.selection;
  if (empty) return !!type.isInSet(state.storedMarks ?? $from.marks());
  return state.doc.rangeHasMark(from, to, type);
}

function textStyle(state: EditorState): TextStyle {
  const { $from, $to } = state.selection;
  if (!$from.sameParent($to)) return '';
  const parent = $from.parent;
  if (parent.type === schema.nodes.paragraph) return 'paragraph';
  if (parent.type === schema.nodes.heading && parent.attrs.level <= 3) return `h${parent.attrs.level}` as TextStyle;
  return '';
}

const toggleBlock =
  (type: NodeType): Command =>
  (state, dispatch) =>
    inNode(state, type) ? setBlockType(schema.nodes.paragraph)(state, dispatch) : setBlockType(type)(state, dispatch);

/** Wraps the selection in a list of `type`, turns a list of the other kind into it, or lifts it out. */
const toggleList =
  (type: NodeType): Command =>
  (state, dispatch) => {
    const { $from } = state.selection;
    for (let d = $from.depth; d > 0; d--) {
      const node = $from.node(d);
      if (node.type === schema.nodes.bullet_list || node.type === schema.nodes.ordered_list) {
        if (node.type === type) return liftListItem(schema.nodes.list_item)(state, dispatch);
        if (dispatch) dispatch(state.tr.setNodeMarkup($from.before(d), type, type === schema.nodes.ordered_list ? { order: 1, tight: node.attrs.tight } : { tight: node.attrs.tight }));
        return true;
      }
    }
    return wrapInList(type)(state, dispatch);
  };

const toggleQuote: Command = (state, dispatch) =>
  inNode(state, schema.nodes.blockquote) ? lift(state, dispatch) : wrapIn(schema.nodes.blockquote)(state, dispatch);

const insertRule: Command = (state, dispatch) => {
  if (dispatch) dispatch(state.tr.replaceSelectionWith(schema.nodes.horizontal_rule.create()).scrollIntoView());
  return true;
};

const insertBreak: Command = (state, dispatch) => {
  if (dispatch) dispatch(state.tr.replaceSelectionWith(schema.nodes.hard_break.create()).scrollIntoView());
  return true;
};

function buildPlugins() {
  const n = schema.nodes;
  const m = schema.marks;
  return [
    inputRules({
      rules: [
        textblockTypeInputRule(/^(#{1,3})\s$/, n.heading, (match) => ({ level: match[1].length })),
        wrappingInputRule(/^\s*([-+*])\s$/, n.bullet_list),
        wrappingInputRule(
          /^(\d+)\.\s$/,
          n.ordered_list,
          (match) => ({ order: +match[1] }),
          (match, node) => node.childCount + node.attrs.order === +match[1],
        ),
        wrappingInputRule(/^\s*>\s$/, n.blockquote),
        textblockTypeInputRule(/^```$/, n.code_block),
        new InputRule(/^---$/, (state, _match, start, end) =>
          state.tr.replaceRangeWith(start - 1, end, n.horizontal_rule.create()),
        ),
      ],
    }),
    history(),
    keymap({
      'Mod-z': undo,
      'Shift-Mod-z': redo,
      'Mod-y': redo,
      'Mod-b': toggleMark(m.strong),
      'Mod-i': toggleMark(m.em),
      'Mod-Shift-s': toggleMark(m.strike),
      'Mod-e': toggleMark(m.code),
      'Mod-Alt-0': setBlockType(n.paragraph),
      'Mod-Alt-1': setBlockType(n.heading, { level: 1 }),
      'Mod-Alt-2': setBlockType(n.heading, { level: 2 }),
      'Mod-Alt-3': setBlockType(n.heading, { level: 3 }),
      'Shift-Enter': chainCommands(exitCode, insertBreak),
      Enter: splitListItem(n.list_item),
      // Tab only indents inside lists; elsewhere it moves the focus as usual.
      Tab: sinkListItem(n.list_item),
      'Shift-Tab': liftListItem(n.list_item),
    }),
    keymap(baseKeymap),
  ];
}

/**
 * Rich-text editor of a Markdown note: formatted editing with a toolbar, or the raw Markdown after the
 * Markdown toggle. `value` is the Markdown text; every edit sends `input` (and `change` when the editor
 * loses the focus after edits) with the new text in `value` and `detail.value`. The full-window button
 * sends `toggle-fullscreen`. While the editor has the focus, a new `value` from outside is held back and
 * shown once the focus leaves.
 */
export class ZbRichInput extends LitElement {
  static properties = {
    value: { type: String },
    fullscreen: { type: Boolean, reflect: true },
    raw: { type: Boolean, reflect: true },
    style_: { state: true },
    marksOn: { state: true },
  };
  static shadowRootOptions = { ...LitElement.shadowRootOptions, delegatesFocus: true };

  declare value: string;
  /** Whether the element fills the window (chooses the toggle's icon and label). */
  declare fullscreen: boolean;
  /** Raw Markdown mode. */
  declare raw: boolean;
  declare style_: TextStyle;
  declare marksOn: Set<string>;

  private view: EditorView | undefined;
  /** The Markdown the editor (or text area) currently shows. */
  private shown = '';
  private valueAtFocus: string | null = null;
  private focused = false;

  constructor() {
    super();
    this.value = '';
    this.fullscreen = false;
    this.raw = false;
    this.style_ = 'paragraph';
    this.marksOn = new Set();
  }

  static styles = css`
    :host {
      display: flex;
      flex-direction: column;
      border: 1px solid var(--border);
      border-radius: var(--radius-s);
      background: var(--surface-1);
      color: var(--text);
      font-size: var(--text-m);
      line-height: var(--line-height);
      transition: border-color var(--duration-fast) var(--ease);
    }
    :host(:focus-within) {
      border-color: var(--accent);
    }
    :host([fullscreen]) {
      height: 100%;
      border: none;
      border-radius: 0;
    }
    .toolbar {
      display: flex;
      flex-wrap: wrap;
      align-items: center;
      gap: var(--space-1);
      padding: var(--space-1);
      border-bottom: 1px solid var(--hairline);
      background: var(--surface-2);
      border-radius: var(--radius-s) var(--radius-s) 0 0;
      position: sticky;
      top: 0;
      z-index: 1;
    }
    .spacer {
      flex: 1;
    }
    .separator {
      width: 1px;
      align-self: stretch;
      margin: var(--space-1) 2px;
      background: var(--border);
    }
    select {
      font: inherit;
      font-size: var(--text-s);
      color: var(--text);
      background: var(--surface-1);
      border: 1px solid var(--border);
      border-radius: var(--radius-s);
      padding: 2px var(--space-1);
      height: 28px;
    }
    select:focus-visible {
      outline: none;
      box-shadow: var(--focus-ring);
    }
    zb-button[aria-pressed='true']::part(button) {
      background: var(--accent-tint-strong);
      color: var(--accent-text);
    }
    .body {
      flex: 1;
      overflow: auto;
      min-height: 6em;
    }
    .editor .ProseMirror {
      padding: var(--space-2) var(--space-3);
      outline: none;
      white-space: pre-wrap;
      word-wrap: break-word;
      font-variant-ligatures: none;
      min-height: 6em;
    }
    :host([fullscreen]) .editor .ProseMirror {
      max-width: 760px;
      margin: 0 auto;
      padding: var(--space-4) var(--space-6);
    }
    .ProseMirror > :first-child {
      margin-top: 0;
    }
    .ProseMirror > :last-child {
      margin-bottom: 0;
    }
    .ProseMirror p {
      margin: 0 0 var(--space-2);
    }
    .ProseMirror h1,
    .ProseMirror h2,
    .ProseMirror h3 {
      font-weight: var(--weight-bold);
      margin: var(--space-3) 0 var(--space-2);
      line-height: 1.25;
    }
    .ProseMirror h1 {
      font-size: var(--text-xxl);
    }
    .ProseMirror h2 {
      font-size: var(--text-xl);
    }
    .ProseMirror h3 {
      font-size: var(--text-l);
    }
    .ProseMirror ul,
    .ProseMirror ol {
      margin: 0 0 var(--space-2);
      padding-left: var(--space-6);
    }
    .ProseMirror li {
      position: relative;
    }
    .ProseMirror li > p {
      margin: 0;
    }
    .ProseMirror blockquote {
      margin: 0 0 var(--space-2);
      padding-left: var(--space-3);
      border-left: 3px solid var(--border-strong);
      color: var(--text-secondary);
    }
    .ProseMirror pre,
    .ProseMirror code {
      font-family: var(--font-mono);
      font-size: var(--text-s);
      background: var(--surface-3);
      border-radius: var(--radius-s);
    }
    .ProseMirror pre {
      padding: var(--space-2) var(--space-3);
      margin: 0 0 var(--space-2);
      white-space: pre-wrap;
    }
    .ProseMirror pre code {
      background: none;
    }
    .ProseMirror code {
      padding: 0 3px;
    }
    .ProseMirror .raw {
      color: var(--text-secondary);
    }
    .ProseMirror hr {
      border: none;
      border-top: 1px solid var(--border-strong);
      margin: var(--space-3) 0;
    }
    .ProseMirror a {
      color: var(--accent-text);
    }
    .ProseMirror-selectednode {
      outline: 2px solid var(--accent);
    }
    .ProseMirror-hideselection *::selection {
      background: transparent;
    }
    textarea {
      display: block;
      box-sizing: border-box;
      width: 100%;
      min-height: 6em;
      resize: none;
      overflow: hidden;
      border: none;
      outline: none;
      padding: var(--space-2) var(--space-3);
      font-family: var(--font-mono);
      font-size: var(--text-s);
      line-height: var(--line-height);
      color: var(--text);
      background: transparent;
    }
  `;

  disconnectedCallback(): void {
    super.disconnectedCallback();
    this.view?.destroy();
    this.view = undefined;
  }

  focus(options?: FocusOptions): void {
    if (this.raw) this.textarea?.focus(options);
    else this.view?.focus();
  }

  private get textarea(): HTMLTextAreaElement | null {
    return this.renderRoot?.querySelector('textarea') ?? null;
  }

  protected updated(changed: Map<string, unknown>): void {
    if (!this.raw && !this.view) this.createView();
    if (this.raw) this.growTextarea();
    if (changed.has('value') && !this.focused) this.showValue();
  }

  /** Puts `value` into the editor unless it is already what the editor shows. */
  private showValue(): void {
    const value = this.value ?? '';
    if (value === this.shown) return;
    if (this.raw) {
      this.shown = value;
      this.requestUpdate();
      return;
    }
    if (!this.view) return;
    this.shown = value;
    this.view.updateState(this.newState(value));
    this.readToolbarState();
  }

  private newState(value: string): EditorState {
    return EditorState.create({ schema, doc: parseMarkdown(value), plugins: buildPlugins() });
  }

  private createView(): void {
    const mount = this.renderRoot.querySelector('.editor');
    if (!mount) return;
    this.shown = this.value ?? '';
    this.view = new EditorView(mount, {
      state: this.newState(this.shown),
      attributes: { role: 'textbox', 'aria-multiline': 'true', 'aria-label': $l('Note'), spellcheck: 'false' },
      dispatchTransaction: (tr) => this.dispatch(tr),
    });
    this.readToolbarState();
  }

  private dispatch(tr: Transaction): void {
    const view = this.view!;
    view.updateState(view.state.apply(tr));
    if (tr.docChanged) {
      const md = serializeMarkdown(view.state.doc);
      if (md !== this.shown) {
        this.shown = md;
        this.emitInput(md);
      }
    }
    this.readToolbarState();
  }

  private emitInput(md: string): void {
    this.value = md;
    this.dispatchEvent(new CustomEvent('input', { detail: { value: md }, bubbles: true, composed: true }));
  }

  private readToolbarState(): void {
    const state = this.view?.state;
    if (!state) return;
    this.style_ = textStyle(state);
    const on = new Set<string>();
    for (const name of ['strong', 'em', 'strike']) if (markActive(state, schema.marks[name])) on.add(name);
    if (inNode(state, schema.nodes.bullet_list)) on.add('bullet_list');
    if (inNode(state, schema.nodes.ordered_list)) on.add('ordered_list');
    if (inNode(state, schema.nodes.blockquote)) on.add('blockquote');
    if (inNode(state, schema.nodes.code_block)) on.add('code_block');
    this.marksOn = on;
  }

  private run(command: Command): void {
    const view = this.view;
    if (!view) return;
    command(view.state, view.dispatch);
    view.focus();
  }

  private onStyleChange(e: Event): void {
    const style = (e.target as HTMLSelectElement).value as TextStyle;
    const n = schema.nodes;
    this.run(style === 'paragraph' ? setBlockType(n.paragraph) : setBlockType(n.heading, { level: Number(style.slice(1)) }));
  }

  private onFocusIn(): void {
    if (this.focused) return;
    this.focused = true;
    this.valueAtFocus = this.value ?? '';
  }

  private onFocusOut(e: FocusEvent): void {
    if (e.relatedTarget instanceof Node && this.renderRoot.contains(e.relatedTarget)) return;
    this.focused = false;
    const before = this.valueAtFocus;
    this.valueAtFocus = null;
    if (before !== null && before !== this.shown && this.value === this.shown) {
      this.dispatchEvent(new CustomEvent('change', { detail: { value: this.value }, bubbles: true, composed: true }));
    }
    // A value set from outside while the editor had the focus is shown now.
    this.showValue();
  }

  private toggleRaw(): void {
    if (this.raw) {
      // Back to formatted editing: re-read the Markdown as typed.
      this.raw = false;
      this.view?.destroy();
      this.view = undefined;
    } else {
      this.view?.destroy();
      this.view = undefined;
      this.shown = this.value ?? '';
      this.raw = true;
    }
    this.updateComplete.then(() => this.focus());
  }

  private onRawInput(e: Event): void {
    e.stopPropagation();
    const text = (e.target as HTMLTextAreaElement).value;
    this.shown = text;
    this.growTextarea();
    this.emitInput(text);
  }

  private growTextarea(): void {
    const ta = this.textarea;
    if (!ta) return;
    ta.style.height = 'auto';
    ta.style.height = `${ta.scrollHeight}px`;
  }

  private toolButton(icon: IconName, label: string, command: Command, pressedKey?: string) {
    return html`<zb-button
      variant="icon"
      label=${label}
      aria-pressed=${pressedKey ? String(this.marksOn.has(pressedKey)) : nothing}
      @mousedown=${(e: Event) => e.preventDefault()}
      @click=${() => this.run(command)}
      ><zb-icon name=${icon}></zb-icon
    ></zb-button>`;
  }

  private renderToolbar() {
    const n = schema.nodes;
    const m = schema.marks;
    const formatted = !this.raw
      ? html`<select
            aria-label=${$l('Text Mode')}
            title=${$l('Text Mode')}
            .value=${live(this.style_)}
            @change=${this.onStyleChange}
          >
            ${this.style_ === '' ? html`<option value="" disabled>${$l('Text Mode')}</option>` : nothing}
            <option value="h1">${$l('Heading 1')}</option>
            <option value="h2">${$l('Heading 2')}</option>
            <option value="h3">${$l('Heading 3')}</option>
            <option value="paragraph">${$l('Normal Text')}</option>
          </select>
          ${this.toolButton('bold', $l('Bold'), toggleMark(m.strong), 'strong')}
          ${this.toolButton('italic', $l('Italic'), toggleMark(m.em), 'em')}
          ${this.toolButton('strikethrough', $l('Strikethrough'), toggleMark(m.strike), 'strike')}
          <span class="separator"></span>
          ${this.toolButton('list-unordered', $l('Unordered List'), toggleList(n.bullet_list), 'bullet_list')}
          ${this.toolButton('list-ordered', $l('Ordered List'), toggleList(n.ordered_list), 'ordered_list')}
          ${this.toolButton('blockquote', $l('Blockquote'), toggleQuote, 'blockquote')}
          ${this.toolButton('code-block', $l('Code Block'), toggleBlock(n.code_block), 'code_block')}
          ${this.toolButton('horizontal-rule', $l('Insert Horizontal Line'), insertRule)}`
      : nothing;
    const fullLabel = this.fullscreen ? $l('Exit Full Screen') : $l('Full Screen');
    return html`<div class="toolbar" role="toolbar" aria-label=${$l('Formatting')}>
      ${formatted}
      <span class="spacer"></span>
      <zb-button
        variant="icon"
        label=${$l('Edit Markdown')}
        aria-pressed=${String(this.raw)}
        @mousedown=${(e: Event) => e.preventDefault()}
        @click=${this.toggleRaw}
        ><zb-icon name="markdown"></zb-icon
      ></zb-button>
      <zb-button
        variant="icon"
        label=${fullLabel}
        aria-pressed=${String(this.fullscreen)}
        @click=${() => this.dispatchEvent(new CustomEvent('toggle-fullscreen', { bubbles: true, composed: true }))}
        ><zb-icon name=${this.fullscreen ? 'exit-fullscreen' : 'fullscreen'}></zb-icon
      ></zb-button>
    </div>`;
  }

  render() {
    return html`${this.renderToolbar()}
      <div
        class="body"
        @focusin=${this.onFocusIn}
        @focusout=${this.onFocusOut}
        @input=${(e: Event) => e.stopPropagation()}
      >
        ${this.raw
          ? html`<textarea
              aria-label=${$l('Markdown')}
              spellcheck="false"
              .value=${live(this.shown)}
              @input=${this.onRawInput}
            ></textarea>`
          : html`<div class="editor"></div>`}
      </div>`;
  }
}

customElements.define('zb-rich-input', ZbRichInput);

declare global {
  interface HTMLElementTagNameMap {
    'zb-rich-input': ZbRichInput;
  }
}
