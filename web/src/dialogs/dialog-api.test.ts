import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { alert, choose, clearDialogs, confirm, prompt, setDialogHost, type DialogLike } from './dialog-api';

/** A dialog kind that records what it shows and is answered by the test. */
class FakeDialog<I, R> implements DialogLike<I, R> {
  shown: I[] = [];
  private resolve: ((r: R | undefined) => void) | null = null;
  get open() {
    return this.resolve !== null;
  }
  show(input: I) {
    // Like the real dialogs: one per kind, so showing again ends what it showed before.
    this.done();
    this.shown.push(input);
    return new Promise<R | undefined>((r) => (this.resolve = r));
  }
  done(result?: R) {
    const r = this.resolve;
    this.resolve = null;
    r?.(result);
  }
}

const tick = () => new Promise((r) => setTimeout(r, 0));
let alerts: FakeDialog<{ message: string; options: { options?: string[]; type?: string } }, number>;
let prompts: FakeDialog<{ message: string }, string>;

beforeEach(() => {
  alerts = new FakeDialog();
  prompts = new FakeDialog();
  setDialogHost({ alertDialog: () => alerts, promptDialog: () => prompts });
});
afterEach(() => {
  clearDialogs();
  setDialogHost(null);
});

describe('dialog queue', () => {
  it('shows a second alert only after the first was answered', async () => {
    const first = alert('one');
    const second = alert('two');
    await tick();
    expect(alerts.shown.map((s) => s.message)).toEqual(['one']);
    alerts.done(0);
    expect(await first).toBe(0);
    await tick();
    expect(alerts.shown.map((s) => s.message)).toEqual(['one', 'two']);
    alerts.done(1);
    expect(await second).toBe(1);
  });

  it('serves prompts and alerts in call order; instant ones do not wait', async () => {
    const p = prompt('first');
    const a = alert('second');
    const now = alert('instant', {}, true);
    await tick();
    expect(prompts.shown.map((s) => s.message)).toEqual(['first']);
    expect(alerts.shown.map((s) => s.message)).toEqual(['instant']);
    alerts.done(0);
    expect(await now).toBe(0);
    prompts.done('text');
    expect(await p).toBe('text');
    await tick();
    expect(alerts.shown.map((s) => s.message)).toEqual(['instant', 'second']);
    alerts.done(0);
    expect(await a).toBe(0);
  });

  it('answers −1 when dismissed, and confirm then answers false', async () => {
    const a = alert('dismiss me');
    await tick();
    alerts.done();
    expect(await a).toBe(-1);

    const c = confirm('Sure?', 'Yes', 'No');
    await tick();
    expect(alerts.shown.at(-1)!.options).toMatchObject({ options: ['Yes', 'No'], type: 'question' });
    alerts.done();
    expect(await c).toBe(false);

    const yes = confirm('Sure?');
    await tick();
    alerts.done(0);
    expect(await yes).toBe(true);
  });

  it('choose lists the labels as a choice', async () => {
    const c = choose('Which?', ['A', 'B', 'C']);
    await tick();
    expect(alerts.shown[0].options).toMatchObject({ options: ['A', 'B', 'C'], type: 'choice' });
    alerts.done(2);
    expect(await c).toBe(2);
  });

  it('clearDialogs closes the shown dialog and drops the waiting ones', async () => {
    const a = alert('shown');
    const b = alert('waiting');
    const p = prompt('waiting too');
    await tick();
    clearDialogs();
    expect(await a).toBe(-1);
    expect(await b).toBe(-1);
    expect(await p).toBeUndefined();
    expect(alerts.shown.map((s) => s.message)).toEqual(['shown']);
    // The queue works again afterwards.
    const c = alert('later');
    await tick();
    expect(alerts.open).toBe(true);
    alerts.done(0);
    expect(await c).toBe(0);
  });
});
