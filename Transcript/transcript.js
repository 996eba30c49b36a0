// The transcript page: shows the rows the application sends as patches over the web channel and
// tells the application what the user does here. Message text is untrusted: Markdown is rendered
// without raw HTML and sanitised before it reaches the document; everything else is set as text.
"use strict";

(() => {
    const list = document.getElementById("rows");
    const loadingNotice = document.getElementById("loading");
    // Row id → { row, element } of every row shown, in no particular order.
    const shown = new Map();
    // How close to the end the view must be to count as showing the newest rows.
    const bottomSlack = 32;

    let bridge = null;
    let following = true;
    let session = null;
    let sent = null;

    // --- Markdown -----------------------------------------------------------------------------

    const markdown = window.markdownit({ html: false, linkify: true, typographer: false });
    const escapeHtml = markdown.utils.escapeHtml;

    // Pictures inside the text load only from data URLs; the page loads nothing remote, so other
    // pictures become links that the user can open outside.
    markdown.renderer.rules.image = (tokens, index, options, env, self) => {
        const token = tokens[index];
        const source = token.attrGet("src") || "";
        const alternative = self.renderInlineAsText(token.children, options, env);
        if (/^data:image\//i.test(source))
            return `<img src="${escapeHtml(source)}" alt="${escapeHtml(alternative)}">`;
        return `<a href="${escapeHtml(source)}" class="image-link">${escapeHtml(alternative || source)}</a>`;
    };

    // Column alignment becomes a class: the page's policy allows no inline styles.
    for (const name of ["th_open", "td_open"]) {
        markdown.renderer.rules[name] = (tokens, index, options, env, self) => {
            const token = tokens[index];
            const alignment = /text-align:(left|center|right)/.exec(token.attrGet("style") || "");
            token.attrs = (token.attrs || []).filter(([attribute]) => attribute !== "style");
            if (alignment)
                token.attrJoin("class", `align-${alignment[1]}`);
            return self.renderToken(tokens, index, options);
        };
    }
    markdown.renderer.rules.table_open = () => '<div class="table"><table>\n';
    markdown.renderer.rules.table_close = () => "</table></div>\n";

    const allowedClass = /^(?:language-[\w+#.-]{1,40}|align-(?:left|center|right)|image-link|table)$/;
    window.DOMPurify.addHook("uponSanitizeAttribute", (node, data) => {
        if (data.attrName === "class")
            data.attrValue = data.attrValue.split(/\s+/).filter((name) => allowedClass.test(name)).join(" ");
    });
    const sanitizing = {
        ALLOWED_TAGS: ["a", "blockquote", "br", "code", "del", "div", "em", "h1", "h2", "h3", "h4", "h5", "h6", "hr",
            "img", "li", "ol", "p", "pre", "s", "strong", "table", "tbody", "td", "th", "thead", "tr", "ul"],
        ALLOWED_ATTR: ["alt", "class", "href", "src", "start", "title"],
        ALLOWED_URI_REGEXP: /^(?:https?:|mailto:|data:image\/(?:png|gif|jpeg|webp);)/i,
        RETURN_DOM_FRAGMENT: true,
    };
    const sanitizingSections = { ...sanitizing, ALLOWED_TAGS: [...sanitizing.ALLOWED_TAGS, "section"] };

    // Texts drawn ahead for the patch being applied, by text; each drawing is used once.
    const drawnAhead = new Map();

    function renderMarkdown(text) {
        const drawn = drawnAhead.get(text);
        if (drawn && drawn.length)
            return drawn.pop();
        return window.DOMPurify.sanitize(markdown.render(text), sanitizing);
    }

    // Draws many texts at once: the sanitiser's fixed cost is paid once, not once per text. Each
    // text is wrapped in a section, which Markdown itself never writes.
    function drawAhead(texts) {
        if (texts.length < 2)
            return;
        const html = texts.map((text) => `<section>${markdown.render(text)}</section>`).join("");
        const sections = window.DOMPurify.sanitize(html, sanitizingSections).children;
        if (sections.length !== texts.length)
            return;
        texts.forEach((text, index) => {
            const drawn = document.createDocumentFragment();
            drawn.append(...sections[index].childNodes);
            if (!drawnAhead.has(text))
                drawnAhead.set(text, []);
            drawnAhead.get(text).push(drawn);
        });
    }

    // Where the text up to `from` may grow by whole blocks: the start of the last complete line,
    // after `from`, that begins a block at the left margin after a blank line outside a code
    // fence. Text before it renders the same however the rest continues (but for rare cases such
    // as a loose list split in two, which the final drawing of the whole text puts right).
    function stableEnd(text, from) {
        let end = from;
        let fence = null;
        let afterBlank = false;
        let position = from;
        for (let newline = text.indexOf("\n", position); newline >= 0; newline = text.indexOf("\n", position)) {
            const line = text.slice(position, newline);
            if (fence) {
                const closing = line.trim();
                if (/^ {0,3}[`~]/.test(line) && closing.length >= fence.length && closing === fence[0].repeat(closing.length))
                    fence = null;
            } else {
                if (afterBlank && /^\S/.test(line))
                    end = position;
                const opening = /^ {0,3}(`{3,}|~{3,})/.exec(line);
                if (opening)
                    fence = opening[1];
            }
            afterBlank = !fence && line.trim() === "";
            position = newline + 1;
        }
        return end;
    }

    // The Markdown of one message in its element. While the message streams, the blocks that can
    // no longer change are drawn once and kept; only the new ones and the unfinished rest are
    // drawn each time. The complete text is drawn whole.
    class MarkdownText {
        constructor(container) {
            this.container = container;
            this.stable = "";
            this.tail = [];
            this.group = null;
        }

        show(text, streaming) {
            if (!streaming || !text.startsWith(this.stable)) {
                this.container.replaceChildren();
                this.stable = "";
                this.tail = [];
                this.group = null;
            }
            if (!streaming) {
                this.container.append(renderMarkdown(text));
                return;
            }
            for (const node of this.tail)
                node.remove();
            const end = stableEnd(text, this.stable.length);
            if (end > this.stable.length) {
                // Settled blocks go into groups of a few dozen, which the browser lays out again
                // as wholes rather than block by block.
                if (!this.group || this.group.childElementCount > 40) {
                    this.group = element("div", "settled");
                    this.container.append(this.group);
                }
                this.group.append(renderMarkdown(text.slice(this.stable.length, end)));
                this.stable = text.slice(0, end);
            }
            const rest = renderMarkdown(text.slice(end));
            this.tail = Array.from(rest.childNodes);
            this.container.append(rest);
        }
    }

    // --- Elements -----------------------------------------------------------------------------

    function element(tag, className, text) {
        const node = document.createElement(tag);
        if (className)
            node.className = className;
        if (text !== undefined)
            node.textContent = text;
        return node;
    }

    const reportedVisible = new Set();
    const visibility = new IntersectionObserver((entries) => {
        for (const entry of entries) {
            if (!entry.isIntersecting)
                continue;
            visibility.unobserve(entry.target);
            const { rowId, attachmentId } = entry.target.dataset;
            const key = `${rowId}\n${attachmentId}`;
            if (reportedVisible.has(key))
                continue;
            reportedVisible.add(key);
            post({ kind: "attachmentVisible", rowID: rowId, id: attachmentId });
        }
    });

    const thumbnailURL = /^data:image\/jpeg;base64,[A-Za-z0-9+/]+=*$/;

    function attachmentList(row) {
        const box = element("div", "attachments");
        for (const attachment of row.attachments) {
            const button = element("button", attachment.isImage ? "attachment picture" : "attachment file");
            button.type = "button";
            button.title = attachment.name;
            button.dataset.rowId = row.id;
            button.dataset.attachmentId = attachment.id;
            if (attachment.isImage && thumbnailURL.test(attachment.thumbnail || "")) {
                const picture = element("img");
                picture.src = attachment.thumbnail;
                picture.alt = attachment.name;
                button.append(picture);
            } else {
                button.classList.add("labelled");
                button.append(element("span", "attachment-icon"), element("span", "attachment-name", attachment.name));
                if (attachment.isImage)
                    visibility.observe(button);
            }
            button.addEventListener("click", () => post({ kind: "attachment", rowID: row.id, id: attachment.id }));
            box.append(button);
        }
        return box;
    }

    // A disclosure whose open state survives the row being drawn again.
    function disclosure(key, summaryText, openBefore) {
        const details = element("details");
        details.dataset.key = key;
        details.open = openBefore.has(key);
        details.append(element("summary", null, summaryText));
        return details;
    }

    // Puts the mark of a streaming reply at the end of its last paragraph when there is one.
    function markStreaming(body, streaming) {
        for (const mark of body.querySelectorAll(".streaming-mark"))
            mark.remove();
        if (!streaming)
            return;
        const text = body.querySelector(".text");
        const last = text && text.lastElementChild;
        const host = last && /^(P|LI|H[1-6])$/.test(last.tagName) ? last : text || body;
        host.append(element("span", "streaming-mark"));
    }

    // Returns the Markdown view of the row's text, none for the user's own plain text.
    function messageElement(row, item) {
        const role = /^[a-z_-]{1,24}$/.test(row.role || "") ? row.role : "other";
        item.classList.add(`role-${role}`);
        const body = element("div", "body");
        let markdown = null;
        if (role === "user") {
            body.append(element("div", "text plain", row.content || ""));
        } else {
            const content = element("div", "text markdown");
            markdown = new MarkdownText(content);
            markdown.show(row.content || "", row.streaming === true);
            body.append(content);
        }
        markStreaming(body, row.streaming === true);
        if (Array.isArray(row.attachments) && row.attachments.length)
            body.append(attachmentList(row));
        item.append(body);
        return markdown;
    }

    function activityElement(row, item, openBefore) {
        const entries = Array.isArray(row.activity) ? row.activity : [];
        const running = entries.some((entry) => entry.status === "Running");
        const group = disclosure(row.id, row.title || "", openBefore);
        if (running)
            group.querySelector("summary").append(element("span", "running-mark"));
        for (const entry of entries) {
            const part = element("div", entry.name ? "entry tool" : "entry reasoning");
            if (entry.name) {
                const heading = element("div", "entry-heading");
                heading.append(element("span", "entry-name", entry.name));
                if (entry.status)
                    heading.append(element("span", `entry-status status-${entry.status.toLowerCase()}`, entry.status));
                part.append(heading);
            }
            if (entry.preview)
                part.append(element("pre", "entry-preview", entry.preview));
            if (entry.content) {
                if (entry.name) {
                    const output = disclosure(`${row.id}\n${entry.id}`, "Output", openBefore);
                    output.append(element("pre", "entry-output", entry.content));
                    part.append(output);
                } else {
                    part.append(element("div", "entry-reasoning", entry.content));
                }
            }
            group.append(part);
        }
        item.append(group);
    }

    function handoffElement(row, item, openBefore) {
        const card = disclosure(row.id, row.title || "", openBefore);
        card.append(element("div", "handoff-detail", row.content || ""));
        item.append(card);
    }

    // The row's element, and the Markdown view of its text when it has one.
    function rowElement(row, previous) {
        const openBefore = new Set();
        if (previous) {
            for (const details of previous.querySelectorAll("details[open]"))
                openBefore.add(details.dataset.key);
        }
        const item = element("li", `row ${row.kind}`);
        item.dataset.rowId = row.id;
        item.classList.toggle("streaming", row.streaming === true);
        let markdown = null;
        if (row.kind === "activity")
            activityElement(row, item, openBefore);
        else if (row.kind === "handoff")
            handoffElement(row, item, openBefore);
        else
            markdown = messageElement(row, item);
        return { element: item, markdown };
    }

    // A reply whose text changed but nothing else is drawn again in place, so that a streaming
    // reply costs only its new text.
    function updateInPlace(entry, row) {
        const before = entry.row;
        if (!entry.markdown || row.kind !== "message" || before.kind !== "message" || row.role !== before.role
            || JSON.stringify(row.attachments) !== JSON.stringify(before.attachments))
            return false;
        entry.markdown.show(row.content || "", row.streaming === true);
        entry.element.classList.toggle("streaming", row.streaming === true);
        markStreaming(entry.element.querySelector(".body"), row.streaming === true);
        entry.row = row;
        return true;
    }

    // --- Patches ------------------------------------------------------------------------------

    function isRow(row) {
        return row !== null && typeof row === "object" && typeof row.id === "string" && typeof row.kind === "string";
    }

    function checkPatch(patch) {
        const valid = patch !== null && typeof patch === "object" && typeof patch.session === "string"
            && Array.isArray(patch.changed) && patch.changed.every(isRow)
            && (patch.order === undefined
                || (Array.isArray(patch.order) && patch.order.every((id) => typeof id === "string")));
        if (!valid)
            throw new TypeError("The transcript patch is malformed.");
    }

    function applyOrder(order) {
        const kept = new Set(order);
        for (const [id, entry] of shown) {
            if (!kept.has(id)) {
                entry.element.remove();
                shown.delete(id);
            }
        }
        let position = list.firstElementChild;
        for (const id of order) {
            const entry = shown.get(id);
            if (!entry)
                continue;
            if (entry.element === position)
                position = position.nextElementSibling;
            else
                list.insertBefore(entry.element, position);
        }
    }

    // Applies one patch before returning; throws when it cannot.
    function update(patch) {
        checkPatch(patch);
        const newSession = patch.session !== session;
        drawAhead(patch.changed
                      .filter((row) => row.kind === "message" && row.role !== "user" && !row.streaming && row.content)
                      .map((row) => row.content));
        for (const row of patch.changed) {
            const entry = shown.get(row.id);
            if (entry && updateInPlace(entry, row))
                continue;
            const built = rowElement(row, entry && entry.element);
            if (entry)
                entry.element.replaceWith(built.element);
            else
                list.append(built.element);
            shown.set(row.id, { row, element: built.element, markdown: built.markdown });
        }
        drawnAhead.clear();
        if (patch.order)
            applyOrder(patch.order);
        loadingNotice.hidden = patch.loading !== true;

        const sentMore = sent !== null && Number(patch.sent) > sent;
        session = patch.session;
        sent = Number(patch.sent);
        if (newSession || sentMore)
            setFollowing(true);
        if (following)
            followEnd();
    }

    // --- Scrolling ----------------------------------------------------------------------------

    function scroller() {
        return document.scrollingElement || document.documentElement;
    }

    function isAtEnd() {
        const view = scroller();
        return view.scrollHeight - view.scrollTop - view.clientHeight <= bottomSlack;
    }

    // Where the view was left by the last scroll to the end: rows drawn late can make the page
    // longer under a view that follows, which is not the user scrolling away.
    let pinnedTop = 0;

    function scrollToEnd() {
        const view = scroller();
        view.scrollTop = view.scrollHeight;
        pinnedTop = view.scrollTop;
    }

    function setFollowing(value) {
        if (following === value)
            return;
        following = value;
        post({ kind: "following", value });
    }

    function latest() {
        followEnd();
        setFollowing(true);
    }

    window.addEventListener("scroll", () => {
        if (isAtEnd())
            setFollowing(true);
        else if (following && scroller().scrollTop >= pinnedTop - bottomSlack)
            scrollToEnd();
        else
            setFollowing(false);
    }, { passive: true });
    // Rows coming into view are laid out only on the next frame and may make the page longer.
    function followEnd() {
        scrollToEnd();
        requestAnimationFrame(() => {
            if (following)
                scrollToEnd();
        });
    }
    window.addEventListener("resize", () => {
        if (following)
            followEnd();
    });

    // --- What the user does -------------------------------------------------------------------

    document.addEventListener("pointerdown", () => post({ kind: "interaction" }), true);
    // Links never navigate the page: the application opens them outside.
    document.addEventListener("click", (event) => {
        const anchor = event.target instanceof Element ? event.target.closest("a[href]") : null;
        if (!anchor)
            return;
        event.preventDefault();
        post({ kind: "link", url: anchor.getAttribute("href") });
    });
    document.addEventListener("auxclick", (event) => event.preventDefault());
    document.addEventListener("dragstart", (event) => event.preventDefault());

    // --- Appearance ---------------------------------------------------------------------------

    const colourValue = /^rgba\(\d{1,3}, \d{1,3}, \d{1,3}, (?:0|1|0?\.\d+)\)$/;
    const colourNames = ["text", "secondary-text", "link", "accent", "bubble", "card", "code-background",
        "separator"];

    function applyAppearance(appearance) {
        if (!appearance || typeof appearance !== "object")
            return;
        const root = document.documentElement;
        root.dataset.theme = appearance.dark === true ? "dark" : "light";
        const colours = appearance.colors || {};
        for (const name of colourNames) {
            const value = colours[name];
            if (typeof value === "string" && colourValue.test(value))
                root.style.setProperty(`--${name}`, value);
            else
                root.style.removeProperty(`--${name}`);
        }
        if (typeof appearance.fontFamily === "string")
            document.body.style.fontFamily = `"${appearance.fontFamily.replace(/["\\\n]/g, "")}", system-ui, sans-serif`;
        if (Number.isFinite(appearance.fontSize) && appearance.fontSize > 0)
            document.body.style.fontSize = `${appearance.fontSize}px`;
    }

    // --- The bridge ---------------------------------------------------------------------------

    function post(message) {
        if (bridge)
            bridge.post(message);
    }

    window.voderiTranscript = Object.freeze({ update, latest });

    new window.QWebChannel(window.qt.webChannelTransport, (channel) => {
        bridge = channel.objects.transcript;
        bridge.update.connect((sequence, text) => {
            let applied = true;
            try {
                window.voderiTranscript.update(JSON.parse(text));
            } catch (error) {
                applied = false;
                console.error(`transcript: ${error}`);
            }
            bridge.finishUpdate(sequence, applied);
        });
        bridge.latest.connect(() => window.voderiTranscript.latest());
        applyAppearance(bridge.appearance);
        bridge.appearanceChanged.connect(() => applyAppearance(bridge.appearance));
        post({ kind: "ready" });
    });
})();
