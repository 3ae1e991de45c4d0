// The dialog operations of the views. Unless `instant`, dialogs are served one after another in call order.
import { $l } from '../i18n/i18n';
import type { AlertOptions, PromptOptions } from './types';

export type { AlertOptions, PromptOptions } from './types';

/** One kind of dialog as the operations use it. */
export interface DialogLike<I, R> {
  show(input: I): Promise<R | undefined>;
  done(result?: R): void;
}

/** Where the dialogs live: the root view creates each kind on first use. */
export interface DialogHost {
  alertDialog(): DialogLike<{ message: string; options: AlertOptions }, number>;
  promptDialog(): DialogLike<{ message: string; options: PromptOptions }, string>;
  /** Puts a view's own dialog where the dialogs live (optional for hosts that serve only the two above). */
  attach?(dialog: HTMLElement): void;
}

let host: DialogHost | null = null;

export function setDialogHost(h: DialogHost | null): void {
  host = h;
}

function requireHost(): DialogHost {
  if (!host) throw new Error('No dialog host.');
  return host;
}

interface Waiting {
  start(): void;
  cancel(): void;
}

const waiting: Waiting[] = [];
let running = false;
let shown: DialogLike<unknown, unknown> | null = null;

function next(): void {
  running = false;
  shown = null;
  const w = waiting.shift();
  if (w) w.start();
}

/** Runs `open` when every earlier queued dialog has been answered; `none` is the answer if the queue is cleared first. */
function queued<R>(open: () => { dialog: DialogLike<unknown, unknown>; result: Promise<R> }, none: R): Promise<R> {
  return new Promise<R>((resolve) => {
    const w: Waiting = {
      start: () => {
        running = true;
        let opened;
        try {
          opened = open();
        } catch (e) {
          console.error(e);
          resolve(none);
          next();
          return;
        }
        shown = opened.dialog;
        opened.result.then(
          (r) => {
            resolve(r);
            next();
          },
          () => {
            resolve(none);
            next();
          },
        );
      },
      cancel: () => resolve(none),
    };
    if (running) waiting.push(w);
    else w.start();
  });
}

function openAlert(message: string, options: AlertOptions) {
  const dialog = requireHost().alertDialog();
  const result = dialog.show({ message, options }).then((i) => (i === undefined ? -1 : i));
  return { dialog: dialog as DialogLike<unknown, unknown>, result };
}

function openPrompt(message: string, options: PromptOptions) {
  const dialog = requireHost().promptDialog();
  return { dialog: dialog as DialogLike<unknown, unknown>, result: dialog.show({ message, options }) };
}

/** Shows a message; the index of the button chosen, −1 when dismissed or closed. */
export function alert(message: string, options: AlertOptions = {}, instant = false): Promise<number> {
  if (instant) return openAlert(message, options).result;
  return queued(() => openAlert(message, options), -1);
}

/** True exactly when the first button (confirm) was chosen. */
export async function confirm(
  message: string,
  confirmLabel = $l('Confirm'),
  cancelLabel = $l('Cancel'),
  options: AlertOptions = {},
  instant = false,
): Promise<boolean> {
  const choice = await alert(message, { type: 'question', ...options, options: [confirmLabel, cancelLabel] }, instant);
  return choice === 0;
}

/** Asks for a text; undefined when cancelled. */
export function prompt(message: string, options: PromptOptions = {}, instant = false): Promise<string | undefined> {
  if (instant) return openPrompt(message, options).result;
  return queued(() => openPrompt(message, options), undefined);
}

/** Picks one of `labels`; the index, −1 when dismissed. */
export function choose(message: string, labels: string[], options: AlertOptions = {}): Promise<number> {
  return alert(message, { type: 'choice', vertical: true, ...options, options: labels });
}

/** Closes the dialog the queue shows and drops every dialog waiting behind it. */
export function clearDialogs(): void {
  const pending = waiting.splice(0);
  for (const w of pending) w.cancel();
  shown?.done();
}

const singletons = new Map<unknown, HTMLElement>();

/** The one dialog of a kind, made and attached to the dialog host on first use. */
export function dialogOf<T extends HTMLElement>(kind: new () => T): T {
  let dialog = singletons.get(kind) as T | undefined;
  if (!dialog || !dialog.isConnected) {
    dialog = new kind();
    const h = requireHost();
    if (!h.attach) throw new Error('The dialog host cannot hold this dialog.');
    h.attach(dialog);
    singletons.set(kind, dialog);
  }
  return dialog;
}
