// The transcript page: shows the rows the application sends as patches over the web channel and
// tells the application what the user does here. Message text is untrusted: its Markdown is built
// from Markdown's tokens into elements of an allowlist, without raw HTML, and no markup is ever
// parsed (the page's policy refuses any); everything else is set as text.
//
// A patch is taken in at once: rows get their places in the list, and what changed is noted. A long
// chat comes in several patches, its last rows first, the earlier ones put above them. The
// drawing follows frame by frame within a time budget, the rows at the end first, long texts a
// piece at a time, so that no task holds the page for long. The browser keeps the end in view; the
// page reads layout only once a frame, after it drew, when it scrolls there itself or the view
// scrolled.
"use strict";

(() => {
    // The rows, in lists of about 64: a row that changes is laid out again with its neighbours
    // in its list, not with every row of the chat.
    const list = document.getElementById("rows");
    const chunkSize = 64;
    const loadingNotice = document.getElementById("loading");
    // Row id → Entry of every row shown.
    const shown = new Map();
    // Entries with drawing still to do.
    const dirty = new Set();
    // The ids of the rows shown, top to bottom.
    let rowOrder = [];
    // How close to the end the view must be to count as showing the newest rows.
    const bottomSlack = 32;
    // Time a frame may spend drawing and laying out what it drew, in milliseconds; the rest is the
    // browser's.
    const frameBudget = 12;
    // A finished text up to this long is drawn whole, in one piece.
    const wholeLimit = 24 * 1024;

    let bridge = null;
    let following = true;
    let session = null;
    let sent = null;
    // What went wrong while drawing; the next update throws it, so that the application hears.
    let failure = null;

    // --- Markdown -----------------------------------------------------------------------------

    // Markdown's tokens are built straight into elements: only the tags, attributes, classes and
    // addresses below are made, text goes into text nodes, and no markup is ever parsed.
    const markdown = window.markdownit({ html: false, linkify: true, typographer: false });

    const allowedTagSet = new Set(["a", "blockquote", "br", "code", "del", "div", "em", "h1", "h2", "h3", "h4", "h5",
        "h6", "hr", "img", "li", "ol", "p", "pre", "s", "strong", "table", "tbody", "td", "th", "thead", "tr", "ul"]);
    const allowedAttributeSet = new Set(["alt", "class", "href", "src", "start", "title"]);
    const allowedURI = /^(?:https?:|mailto:|data:image\/(?:png|gif|jpeg|webp);)/i;
    const allowedClass = /^(?:language-[\w+#.-]{1,40}|align-(?:left|center|right)|image-link|table)$/;
    // What a browser ignores in an address, so it is ignored before the address is checked.
    const addressWhitespace = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g;

    function allowedClasses(value) {
        return value.split(/\s+/).filter((name) => allowedClass.test(name)).join(" ");
    }

    function setAttributes(node, attributes) {
        for (const [name, value] of attributes || []) {
            if (!allowedAttributeSet.has(name))
                continue;
            if (name === "class") {
                const classes = allowedClasses(value);
                if (classes)
                    node.className = classes;
            } else if ((name !== "href" && name !== "src") || allowedURI.test(value.replace(addressWhitespace, ""))) {
                node.setAttribute(name, value);
            }
        }
    }

    // The element a block or inline token opens, and the one its content goes into; null for a
    // tag that is not allowed (its content then goes where it is).
    function openToken(token) {
        if (token.type === "table_open") {
            const box = element("div", "table");
            const table = element("table");
            box.append(table);
            return { node: box, content: table };
        }
        if (!allowedTagSet.has(token.tag))
            return null;
        const node = document.createElement(token.tag);
        if (token.type === "th_open" || token.type === "td_open") {
            // Column alignment becomes a class: the page's policy allows no inline styles.
            const alignment = /text-align:(left|center|right)/.exec(token.attrGet("style") || "");
            if (alignment)
                node.className = `align-${alignment[1]}`;
        } else {
            setAttributes(node, token.attrs);
        }
        return { node, content: node };
    }

    function appendToken(token, parent, env) {
        switch (token.type) {
        case "inline":
            appendTokens(token.children, parent, env);
            break;
        case "softbreak":
            parent.append("\n");
            break;
        case "hardbreak":
            parent.append(element("br"));
            break;
        case "code_inline":
            parent.append(element("code", null, token.content));
            break;
        case "fence":
        case "code_block": {
            const code = element("code", null, token.content);
            const info = token.info ? markdown.utils.unescapeAll(token.info).trim() : "";
            if (info)
                setAttributes(code, [["class", `language-${info.split(/\s+/)[0]}`]]);
            const block = element("pre");
            block.append(code);
            parent.append(block);
            break;
        }
        case "hr":
            parent.append(element("hr"));
            break;
        case "image": {
            // Pictures inside the text load only from data URLs; the page loads nothing remote, so
            // other pictures become links that the user can open outside.
            const source = token.attrGet("src") || "";
            const alternative = markdown.renderer.renderInlineAsText(token.children, markdown.options, env);
            if (/^data:image\//i.test(source)) {
                const picture = element("img");
                setAttributes(picture, [["src", source], ["alt", alternative]]);
                parent.append(picture);
            } else {
                const link = element("a", "image-link", alternative || source);
                setAttributes(link, [["href", source]]);
                parent.append(link);
            }
            break;
        }
        default:
            // Text, and anything else as text.
            parent.append(token.content || "");
        }
    }

    function appendTokens(tokens, parent, env) {
        const open = [parent];
        for (const token of tokens) {
            // Hidden tokens are the paragraphs of tight lists: their content goes into the item.
            if (token.nesting === 1) {
                const opened = token.hidden ? null : openToken(token);
                if (opened)
                    open[open.length - 1].append(opened.node);
                open.push(opened ? opened.content : open[open.length - 1]);
            } else if (token.nesting === -1) {
                open.pop();
            } else {
                appendToken(token, open[open.length - 1], env);
            }
        }
    }

    // What drawing and laying out Markdown cost, learnt as the page goes: milliseconds per
    // character.
    const cost = { drawing: 0.0005, layout: 0.0005 };

    function learnCost(kind, characters, milliseconds) {
        if (characters < 512)
            return;
        const perCharacter = Math.min(Math.max(milliseconds / characters, 0.00002), 0.05);
        cost[kind] = cost[kind] * 0.7 + perCharacter * 0.3;
    }

    // How long a piece of a long text is: about 3 ms of drawing and layout.
    function pieceLength() {
        return Math.round(Math.min(Math.max(3 / (cost.drawing + cost.layout), 2048), 16384));
    }

    // Draws the Markdown of one piece of text into a fragment.
    function drawMarkdown(source) {
        const started = performance.now();
        const fragment = document.createDocumentFragment();
        appendTokens(markdown.parse(source.text, source.env), fragment, source.env);
        learnCost("drawing", source.text.length, performance.now() - started);
        return fragment;
    }

    // --- The rest of a streaming text ---------------------------------------------------------

    // Draws `text` into `container`, whose blocks from the last time are `blocks`; returns the
    // blocks now drawn. A block whose source is as before keeps its elements, so that only what
    // changed is laid out again.
    function drawStreamingRest(container, blocks, text, env) {
        const lines = text.split("\n");
        const drawn = [];
        let current = null;
        for (const token of markdown.parse(text, env)) {
            if (!current) {
                const map = token.map || [0, 0];
                current = { key: `${token.type}\n${lines.slice(map[0], map[1]).join("\n")}`, tokens: [], nodes: [] };
                drawn.push(current);
            }
            current.tokens.push(token);
            if (token.level === 0 && token.nesting !== 1)
                current = null;
        }
        // Link definitions further on change how earlier blocks draw.
        const references = Object.keys(env.references || {}).length;
        let kept = 0;
        while (kept < blocks.length && kept < drawn.length && blocks[kept].key === drawn[kept].key
            && blocks[kept].references === references) {
            drawn[kept].nodes = blocks[kept].nodes;
            ++kept;
        }
        for (const block of blocks.slice(kept))
            block.nodes.forEach((node) => node.remove());
        for (const block of drawn.slice(kept)) {
            const fragment = document.createDocumentFragment();
            appendTokens(block.tokens, fragment, env);
            block.nodes = Array.from(fragment.childNodes);
            container.append(fragment);
        }
        for (const block of drawn) {
            block.references = references;
            block.tokens = null;
        }
        return drawn;
    }

    // --- Warming up ---------------------------------------------------------------------------

    // The first Markdown drawn compiles the parser, the link finder's patterns and the page's
    // element building, and the first text laid out loads the fonts it needs (an emoji's is looked for
    // among the system's): tens of milliseconds each on a slow machine. While the page starts, it
    // draws samples, one small task at a time in idle time, and lays them out once, hidden, so that
    // the frames of the first chat it shows run on compiled code with the fonts at hand.
    const warmUpSamples = [
        "A bare address, https://example.com/path?query=1, www.example.com and someone@example.com.",
        "Words with *emphasis*, **strength**, ~~a change~~, `code`, [a link](https://example.com \"title\") and 🤖.",
        "# Heading\n\n> Quoted\n\n- one\n- two\n\n3. three\n4. four\n\n---\n\n![picture](https://example.com/p.png)",
        "```js\nlet x = 1;\n```\n\n    indented\n\n| a | b |\n|---|---:|\n| 1 | 2 |",
    ];
    const warmUpRounds = 2;

    function warmUp(step, text) {
        if (step < warmUpRounds * warmUpSamples.length) {
            const drawn = drawMarkdown({ text: warmUpSamples[step % warmUpSamples.length], env: {} });
            if (step < warmUpSamples.length)
                text.append(drawn);
            requestIdleCallback(() => warmUp(step + 1, text));
            return;
        }
        const sample = element("div", "warm-up");
        sample.setAttribute("aria-hidden", "true");
        const row = element("div", "row message role-assistant");
        const body = element("div", "body");
        body.append(text, element("pre", "entry-output", "An output line"));
        row.append(body);
        sample.append(row);
        document.querySelector("main").append(sample);
        // Laid out in the next frame, gone after it.
        requestAnimationFrame(() => requestAnimationFrame(() => sample.remove()));
    }
    requestIdleCallback(() => warmUp(0, element("div", "text markdown")));

    // --- Pieces of long texts -----------------------------------------------------------------

    const fenceOpening = /^ {0,3}(`{3,}|~{3,})/;

    // Where the next piece of `text` from `from` ends: at the start of a line that begins a block
    // at the left margin after a blank line, outside a code fence (text before it renders the same
    // however the rest goes on, but for rare cases such as a loose list split in two), once the
    // piece is `length` long. Inside a long code fence it ends at a line, and the next piece opens
    // the fence again. A piece that finds no such place grows to four times `length` and then ends
    // at a line that does not continue a table. `fence` is the opening line of the fence open at
    // `from`. Unless `final`, only complete lines count and the text may end in no piece (null).
    function cutPiece(text, from, fence, length, final) {
        let open = fence;
        // Where the body of the open fence begins in this piece.
        let fenceBody = from;
        let afterBlank = true;
        let position = from;
        for (let newline = text.indexOf("\n", position); newline >= 0; newline = text.indexOf("\n", position)) {
            const line = text.slice(position, newline);
            const size = position - from;
            if (position > from && size >= length) {
                if (!open && afterBlank && /^\S/.test(line))
                    return { end: position, fence: null };
                if ((open && position - fenceBody >= length) || (!open && size >= 4 * length && !/^\s*\|/.test(line)))
                    return { end: position, fence: open };
            }
            if (open) {
                const closing = line.trim();
                const mark = fenceOpening.exec(open)[1];
                if (/^ {0,3}[`~]/.test(line) && closing.length >= mark.length
                    && closing === mark[0].repeat(closing.length))
                    open = null;
            } else if (fenceOpening.test(line)) {
                open = line;
                fenceBody = newline + 1;
            }
            afterBlank = !open && line.trim() === "";
            position = newline + 1;
        }
        if (!final)
            return null;
        // One line far too long for one piece (a data blob, say) is cut where it must be.
        if (text.length - from > 16 * length && text.indexOf("\n", from) < 0) {
            let end = from + 4 * length;
            if (/[\uDC00-\uDFFF]/.test(text[end]))
                end -= 1;
            return { end, fence: open };
        }
        return { end: text.length, fence: open };
    }

    // The text of one message in its element: Markdown, or plain text for the user's own. A text is
    // drawn in pieces, each once: a finished long text a piece at a time, a streaming one as its
    // blocks settle, with only the unsettled rest drawn again as it grows. A short finished text is
    // drawn whole.
    class TextView {
        constructor(container, isMarkdown) {
            this.container = container;
            this.isMarkdown = isMarkdown;
            this.text = "";
            this.streaming = false;
            this.reset();
        }

        reset() {
            forgetGroups(this.container);
            this.container.replaceChildren();
            this.env = {};
            // What the pieces handed out cover: the text up to `end`, and the fence open there.
            this.planned = { end: 0, fence: null };
            this.plannedText = "";
            this.whole = false;
            this.tail = null;
            this.tailText = null;
            this.complete = false;
        }

        show(text, streaming) {
            const wasDrawnInPieces = this.planned.end > 0 && !this.whole;
            if (!text.startsWith(this.plannedText) || (this.whole && text !== this.plannedText)
                || (!streaming && text.length <= wholeLimit && (wasDrawnInPieces || this.tail)))
                this.reset();
            this.text = text;
            this.streaming = streaming;
            this.complete = false;
        }

        // The next piece of drawing to do: { text, apply(drawn) } for Markdown to draw, or
        // { run() } for plain text; null when the view shows all there is.
        nextJob() {
            if (this.complete)
                return null;
            const text = this.text;
            if (!this.streaming && this.planned.end === 0 && text.length <= wholeLimit) {
                this.whole = true;
                this.planned = { end: text.length, fence: null };
                this.plannedText = text;
                return this.job(text, null, (drawn) => {
                    this.container.replaceChildren();
                    this.container.append(this.piece(drawn, null));
                });
            }
            if (this.planned.end < text.length) {
                const from = this.planned.end;
                const fence = this.planned.fence;
                // While the text streams, blocks settle in smaller pieces: the rest is drawn again
                // with every change.
                const length = this.streaming ? Math.max(pieceLength() >> 2, 1024) : pieceLength();
                const cut = this.isMarkdown ? cutPiece(text, from, fence, length, !this.streaming)
                                            : cutLines(text, from, !this.streaming);
                if (cut && cut.end > from) {
                    this.planned = cut;
                    this.plannedText = text.slice(0, cut.end);
                    return this.job(text.slice(from, cut.end), fence, (drawn) => {
                        // The rest drawn before showed this piece's text: a new rest follows.
                        if (this.tail) {
                            this.tail.remove();
                            this.tail = null;
                        }
                        this.addPiece(this.piece(drawn, fence));
                    });
                }
            }
            const rest = text.slice(this.planned.end);
            if (this.streaming && rest !== this.tailText) {
                this.tailText = rest;
                const fence = this.planned.fence;
                if (this.isMarkdown)
                    return { run: () => this.drawRest(rest, fence) };
                return this.job(rest, fence, (drawn) => {
                    const tail = this.piece(drawn, fence);
                    tail.classList.add("tail");
                    if (this.tail)
                        this.tail.replaceWith(tail);
                    else
                        this.container.append(tail);
                    this.tail = tail;
                });
            }
            if (!this.streaming && this.tail) {
                this.tail.remove();
                this.tail = null;
                this.tailText = null;
            }
            this.complete = true;
            return null;
        }

        job(text, fence, apply) {
            if (!this.isMarkdown)
                return { run: () => apply(document.createTextNode(text)) };
            return { text: fence ? `${fence}\n${text}` : text, env: this.env, apply };
        }

        // The unsettled rest of streaming Markdown, in the same element until a piece settles.
        drawRest(text, fence) {
            if (!this.tail) {
                this.tail = this.piece(document.createDocumentFragment(), fence);
                this.tail.classList.add("tail");
                this.container.append(this.tail);
                this.tailBlocks = [];
            }
            this.tailBlocks = drawStreamingRest(this.tail, this.tailBlocks, fence ? `${fence}\n${text}` : text, this.env);
        }

        // One piece's element; one that goes on with a code fence is joined to the one before.
        piece(content, fence) {
            const piece = element("div", "piece");
            piece.append(content);
            const before = this.lastPiece();
            if (!before)
                piece.classList.add("first");
            if (fence && before) {
                piece.classList.add("continued");
                before.classList.add("cut");
            }
            return piece;
        }

        // Pieces go in groups of 32 before the rest, so that a new one is laid out with few others.
        addPiece(piece) {
            let group = this.tail ? this.tail.previousElementSibling : this.container.lastElementChild;
            if (!group || !group.classList.contains("group") || group.childElementCount >= 32) {
                group = element("div", "group");
                this.container.insertBefore(group, this.tail);
                nearness.observe(group);
            }
            group.append(piece);
        }

        lastPiece() {
            const last = this.tail ? this.tail.previousElementSibling : this.container.lastElementChild;
            return last && last.classList.contains("group") ? last.lastElementChild : last;
        }

        // The element whose end the streaming mark goes to: the last paragraph, item or header.
        lastBlock() {
            const last = this.tail || this.lastPiece();
            const block = last && last.lastElementChild;
            return block && /^(P|LI|H[1-6])$/.test(block.tagName) ? block : last || this.container;
        }
    }

    // Plain text is cut at lines only, every 16 KB or so.
    function cutLines(text, from, final) {
        const newline = text.indexOf("\n", from + 16384);
        if (newline >= 0)
            return { end: newline + 1, fence: null };
        return final ? { end: text.length, fence: null } : null;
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

    // A server's text set inline: isolated, so that its direction marks cannot reorder what
    // follows it.
    function isolated(className, text) {
        return element("bdi", className, text);
    }

    // Pictures without a thumbnail are reported each time they come into view, so that bytes the
    // application let go of are fetched again. By "row id\nattachment id".
    const pictureButtons = new Map();
    const picturesInView = new Set();
    const visibility = new IntersectionObserver((entries) => {
        for (const entry of entries) {
            const { rowId, attachmentId } = entry.target.dataset;
            const key = `${rowId}\n${attachmentId}`;
            if (pictureButtons.get(key) !== entry.target)
                continue;
            if (!entry.isIntersecting) {
                picturesInView.delete(key);
            } else if (!picturesInView.has(key)) {
                picturesInView.add(key);
                post({ kind: "attachmentVisible", rowID: rowId, id: attachmentId });
            }
        }
    });

    // Groups of a long text's pieces near the view, a screen above or below it: only there do code
    // blocks and tables scroll sideways (see the style sheet).
    const nearness = new IntersectionObserver((entries) => {
        for (const entry of entries)
            entry.target.classList.toggle("near", entry.isIntersecting);
    }, { rootMargin: "100% 0px" });

    function forgetGroups(node) {
        for (const group of node.querySelectorAll(".text > .group"))
            nearness.unobserve(group);
    }

    // What a row's element is observed for, before it is drawn again or goes.
    function forgetObserved(item) {
        forgetPictures(item);
        forgetGroups(item);
    }

    function forgetPictures(item) {
        for (const button of item.querySelectorAll(".attachment.picture")) {
            const key = `${button.dataset.rowId}\n${button.dataset.attachmentId}`;
            if (pictureButtons.get(key) === button) {
                visibility.unobserve(button);
                pictureButtons.delete(key);
                picturesInView.delete(key);
            }
        }
    }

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
                button.append(element("span", "attachment-icon"), isolated("attachment-name", attachment.name));
                if (attachment.isImage) {
                    pictureButtons.set(`${row.id}\n${attachment.id}`, button);
                    visibility.observe(button);
                }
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
        const summary = element("summary");
        summary.append(isolated("title", summaryText));
        details.append(summary);
        return details;
    }

    function activityContent(row, item, openBefore) {
        const entries = Array.isArray(row.activity) ? row.activity : [];
        const running = entries.some((entry) => entry.status === "Running");
        const group = disclosure(row.id, row.title || "", openBefore);
        if (running)
            group.querySelector("summary").append(element("span", "running-mark"));
        for (const entry of entries) {
            const part = element("div", entry.name ? "entry tool" : "entry reasoning");
            if (entry.name) {
                const heading = element("div", "entry-heading");
                heading.append(isolated("entry-name", entry.name));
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

    function handoffContent(row, item, openBefore) {
        const card = disclosure(row.id, row.title || "", openBefore);
        card.append(element("div", "handoff-detail", row.content || ""));
        item.append(card);
    }

    // --- Rows ---------------------------------------------------------------------------------

    // One row of the list. Its element keeps its place from the patch on; what it shows is drawn
    // by the frames that follow.
    class Entry {
        constructor(id) {
            this.element = element("li", "row pending");
            this.element.dataset.rowId = id;
            this.row = null;
            this.view = null;
            this.mark = null;
            this.needsBuild = true;
            this.drawnOnce = false;
        }

        setRow(row) {
            const before = this.row;
            this.row = row;
            // A reply whose text changed but nothing else is drawn again in place, so that a
            // streaming reply costs only its new text.
            if (before && this.view && !this.needsBuild && row.kind === "message" && before.kind === "message"
                && row.role === before.role
                && JSON.stringify(row.attachments) === JSON.stringify(before.attachments)) {
                this.view.show(row.content || "", row.streaming === true);
                this.element.classList.toggle("streaming", row.streaming === true);
            } else {
                this.needsBuild = true;
            }
            dirty.add(this);
        }

        // The next piece of drawing, or null when the row is drawn.
        nextJob() {
            if (this.needsBuild)
                return { run: () => this.build() };
            return this.view && this.view.nextJob();
        }

        build() {
            const row = this.row;
            const item = this.element;
            const openBefore = new Set();
            for (const details of item.querySelectorAll("details[open]"))
                openBefore.add(details.dataset.key);
            forgetObserved(item);
            item.replaceChildren();
            // A row stays pending until it has been drawn whole once.
            item.className = `row ${row.kind}${this.drawnOnce ? "" : " pending"}`;
            item.classList.toggle("streaming", row.streaming === true);
            this.view = null;
            this.mark = null;
            this.needsBuild = false;
            if (row.kind === "activity") {
                activityContent(row, item, openBefore);
            } else if (row.kind === "handoff") {
                handoffContent(row, item, openBefore);
            } else {
                const role = /^[a-z_-]{1,24}$/.test(row.role || "") ? row.role : "other";
                item.classList.add(`role-${role}`);
                const body = element("div", "body");
                const text = element("div", role === "user" ? "text plain" : "text markdown");
                body.append(text);
                if (Array.isArray(row.attachments) && row.attachments.length)
                    body.append(attachmentList(row));
                item.append(body);
                this.view = new TextView(text, role !== "user");
                this.view.show(row.content || "", row.streaming === true);
            }
        }

        // Puts the mark of a streaming reply at the end of its text.
        markStreaming() {
            const streaming = this.row.streaming === true && this.view !== null;
            const host = streaming ? this.view.lastBlock() : null;
            if (this.mark && this.mark.parentNode === host && this.mark === host.lastChild)
                return;
            if (this.mark)
                this.mark.remove();
            this.mark = null;
            if (host) {
                this.mark = element("span", "streaming-mark");
                host.append(this.mark);
            }
        }

        drawn() {
            dirty.delete(this);
            if (!this.drawnOnce) {
                this.drawnOnce = true;
                this.element.classList.remove("pending");
            }
        }

        remove() {
            forgetObserved(this.element);
            this.element.remove();
            dirty.delete(this);
        }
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

    // Puts a row after every other.
    function appendRow(row) {
        let chunk = list.lastElementChild;
        if (!chunk || chunk.childElementCount >= chunkSize) {
            chunk = element("ol", "chunk");
            list.append(chunk);
        }
        chunk.append(row);
    }

    // Puts a row before another. At the start of a full list it goes at the end of the list before,
    // or of a new one: rows put above a long chat, a patch after another, fill lists of their own
    // and leave the lists below as they were.
    function insertRow(row, before) {
        const chunk = before.parentNode;
        if (before !== chunk.firstElementChild || chunk.childElementCount < chunkSize) {
            chunk.insertBefore(row, before);
            return;
        }
        let previous = chunk.previousElementSibling;
        if (!previous || previous.childElementCount >= chunkSize) {
            previous = element("ol", "chunk");
            chunk.before(previous);
        }
        previous.append(row);
    }

    // The row after this one, across lists.
    function nextRow(row) {
        if (row.nextElementSibling)
            return row.nextElementSibling;
        for (let chunk = row.parentNode.nextElementSibling; chunk; chunk = chunk.nextElementSibling) {
            if (chunk.firstElementChild)
                return chunk.firstElementChild;
        }
        return null;
    }

    function firstRow() {
        for (let chunk = list.firstElementChild; chunk; chunk = chunk.nextElementSibling) {
            if (chunk.firstElementChild)
                return chunk.firstElementChild;
        }
        return null;
    }

    function applyOrder(order) {
        const kept = new Set(order);
        for (const [id, entry] of shown) {
            if (!kept.has(id)) {
                entry.remove();
                shown.delete(id);
            }
        }
        // Only rows out of place move.
        let position = firstRow();
        for (const id of order) {
            const entry = shown.get(id);
            if (!entry)
                continue;
            if (entry.element === position)
                position = nextRow(position);
            else if (position)
                insertRow(entry.element, position);
            else
                appendRow(entry.element);
        }
        // Lists that emptied go, lists that grew past twice their size are split.
        for (let chunk = list.firstElementChild, next; chunk; chunk = next) {
            next = chunk.nextElementSibling;
            if (!chunk.firstElementChild) {
                chunk.remove();
                continue;
            }
            while (chunk.childElementCount > 2 * chunkSize) {
                const split = element("ol", "chunk");
                split.append(...Array.from(chunk.children).slice(chunkSize));
                chunk.after(split);
                chunk = split;
            }
        }
        rowOrder = order.filter((id) => shown.has(id));
    }

    // Takes in one patch before returning; throws when it cannot, or when drawing the last one
    // failed.
    function update(patch) {
        checkPatch(patch);
        if (failure) {
            const error = failure;
            failure = null;
            throw error;
        }
        const newSession = patch.session !== session;
        for (const row of patch.changed) {
            let entry = shown.get(row.id);
            if (!entry) {
                entry = new Entry(row.id);
                shown.set(row.id, entry);
                // With an order, the new row goes straight to its place.
                if (!patch.order) {
                    appendRow(entry.element);
                    rowOrder.push(row.id);
                }
            }
            entry.setRow(row);
        }
        if (patch.order)
            applyOrder(patch.order);
        loadingNotice.hidden = patch.loading !== true;

        const sentMore = sent !== null && Number(patch.sent) > sent;
        session = patch.session;
        sent = Number(patch.sent);
        if (newSession || sentMore) {
            setFollowing(true);
            endWanted = true;
        }
        schedule();
    }

    // --- Frames -------------------------------------------------------------------------------

    let frameRequest = null;
    let fallbackTimer = null;
    // The view is to go to the end in the next frame.
    let endWanted = false;

    // Frames do not come while the page is hidden; a timer then goes on with the drawing.
    function schedule() {
        if (frameRequest !== null)
            return;
        frameRequest = requestAnimationFrame(frame);
        fallbackTimer = setTimeout(frame, 250);
    }

    // The rows with drawing to do, the last first: a chat opens at its end.
    function dirtyByPriority() {
        const entries = [];
        for (let index = rowOrder.length - 1; index >= 0 && entries.length < dirty.size; --index) {
            const entry = shown.get(rowOrder[index]);
            if (entry && dirty.has(entry))
                entries.push(entry);
        }
        return entries;
    }

    function frame() {
        cancelAnimationFrame(frameRequest);
        clearTimeout(fallbackTimer);
        frameRequest = null;
        try {
            const characters = draw(performance.now() + frameBudget);
            if (characters) {
                // Laid out now instead of after this callback, as it would be anyway, to learn what
                // laying out the drawn text costs.
                const started = performance.now();
                void endMarker.offsetTop;
                learnCost("layout", characters, performance.now() - started);
            }
        } catch (error) {
            failure = error;
            dirty.clear();
            console.error(`transcript: ${error}`);
        }
        if (endWanted) {
            endWanted = false;
            scrollToEnd();
        }
        if (dirty.size)
            schedule();
    }

    // Draws until the deadline, counting the layout of the Markdown drawn at its learnt cost;
    // returns how many characters of Markdown it drew.
    function draw(deadline) {
        let characters = 0;
        for (const entry of dirtyByPriority()) {
            for (;;) {
                if (performance.now() + characters * cost.layout >= deadline)
                    return characters;
                const job = entry.nextJob();
                if (!job)
                    break;
                if (job.run) {
                    job.run();
                } else {
                    job.apply(drawMarkdown(job));
                    characters += job.text.length;
                }
            }
            entry.markStreaming();
            entry.drawn();
        }
        return characters;
    }

    // --- Scrolling ----------------------------------------------------------------------------

    // While the view follows the newest rows, the marker at the end of the page is the only
    // element the browser keeps in place as the rows above it grow or are drawn late (see the
    // style sheet): the view stays at the end without the page scrolling after it draws.
    const endMarker = document.getElementById("end");
    // Where the view was at the last scroll.
    let lastTop = 0;

    function scroller() {
        return document.scrollingElement || document.documentElement;
    }

    function scrollToEnd() {
        const view = scroller();
        view.scrollTop = view.scrollHeight;
        lastTop = view.scrollTop;
    }

    function setFollowing(value) {
        document.documentElement.classList.toggle("following", value);
        if (following === value)
            return;
        following = value;
        post({ kind: "following", value });
    }

    function latest() {
        setFollowing(true);
        endWanted = true;
        schedule();
    }

    // Scrolls come before a frame draws, while layout is still clean. The browser's own scrolls
    // that keep the end in place go down or stay at the end, so a scroll up that leaves the end
    // is the user's: the view stops following.
    window.addEventListener("scroll", () => {
        const view = scroller();
        const top = view.scrollTop;
        if (view.scrollHeight - top - view.clientHeight <= bottomSlack)
            setFollowing(true);
        else if (top < lastTop)
            setFollowing(false);
        lastTop = top;
    }, { passive: true });

    // The browser keeps nothing in place while the view is at the very top, so a chat that
    // outgrows the window pushes the end out of view: the page then scrolls there itself.
    new IntersectionObserver((entries) => {
        if (following && !entries[entries.length - 1].isIntersecting) {
            endWanted = true;
            schedule();
        }
    }, { rootMargin: `0px 0px ${bottomSlack}px 0px` }).observe(endMarker);
    setFollowing(true);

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
