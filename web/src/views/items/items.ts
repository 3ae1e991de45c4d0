// zb-items: the item list beside the selected item (or the overview while none is selected). The filter and
// the selection come from the route; in one-column windows the selected item covers the list.
import { LitElement, css, html } from 'lit';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import type { Params } from '../../router/router';
import { filterFromParams, type ListFilter } from './list-logic';
import type { ZbItemsList } from './items-list';
import './items-list';
import './overview';
import './item-view';

export class ZbItems extends StateMixin(Routing(LitElement)) {
  static properties = { filter: { state: true }, selected: { state: true } };
  static styles = css`
    :host {
      display: flex;
      height: 100%;
      min-height: 0;
    }
    zb-items-list {
      flex: none;
      width: 360px;
      border-right: 1px solid var(--hairline);
    }
    .pane {
      flex: 1;
      min-width: 0;
      display: flex;
    }
    .pane > * {
      flex: 1;
      min-width: 0;
    }
    @media (max-width: 699px) {
      zb-items-list {
        flex: 1;
        width: auto;
        border-right: none;
      }
      .pane {
        display: none;
      }
      :host(.item-selected) zb-items-list {
        display: none;
      }
      :host(.item-selected) .pane {
        display: flex;
      }
    }
  `;

  declare filter: ListFilter;
  declare selected: string;

  constructor() {
    super();
    this.routePattern = /^items(?:\/([^/]+)(?:\/(?:new|edit))?)?$/;
    this.filter = filterFromParams({});
    this.selected = '';
  }

  private get list(): ZbItemsList | null {
    return this.renderRoot.querySelector('zb-items-list');
  }

  handleRoute([id]: string[], params: Params): void {
    const filter = filterFromParams(params);
    if (JSON.stringify(filter) !== JSON.stringify(this.filter)) this.filter = filter;
    this.selected = id ?? '';
    this.classList.toggle('item-selected', !!this.selected);
    void this.updateComplete.then(() => {
      if (params.search) this.list?.search(params.search, false);
      else this.list?.cancelSearch();
    });
  }

  /** Opens the list's search and focuses it (Ctrl+F). */
  openSearch(): void {
    this.list?.search();
  }

  cancelSearch(): void {
    this.list?.cancelSearch();
  }

  render() {
    return html`<zb-items-list .filter=${this.filter} selected=${this.selected}></zb-items-list>
      <div class="pane">
        ${this.selected
          ? html`<zb-item-view></zb-item-view>`
          : html`<zb-items-overview></zb-items-overview>`}
      </div>`;
  }
}

customElements.define('zb-items', ZbItems);

declare global {
  interface HTMLElementTagNameMap {
    'zb-items': ZbItems;
  }
}
