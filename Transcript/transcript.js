// The transcript page: shows the rows the application sends as patches over the web channel and
// tells the application what the user does here. Message text is untrusted: its Markdown is built
// from Markdown's tokens into elements of an allowlist, without raw HTML, and no markup is ever
// parsed (the page's policy refuses any); everything else is set as text.
//
// A patch is taken in at once: rows get their places in the list, and what changed is noted. A long
// chat comes in several patches, its last rows first, the earlier ones put above them; a patch names
// the rows that leave and where the ones that come go (the whole order comes only now and then); a
// row whose text grew comes with the new end of its text only, and a long text in several patches. The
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
    // Entries with drawing still to do, and the lists that may hold them: a frame looks for them
    // in those lists only, from the end.
    const dirty = new Set();
    const dirtyLists = new Set();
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

    // --- Pictures given as data URLs ---------------------------------------------------------

    // The page decodes such a picture whole, whatever size it is drawn at: it is drawn only when
    // its header says it has at most this many pixels (64 MB of colour); otherwise, or when its
    // header cannot be read, its words stand in and the picture is never decoded.
    const largestDataPicture = 16000000;

    // Up to `length` bytes of a base64 text from byte `start` on, decoding only the groups that
    // hold them; none where the text is not base64.
    function base64Bytes(text, start, length) {
        const first = Math.floor(start / 3) * 4;
        let chunk = text.slice(first, Math.ceil((start + length) / 3) * 4);
        chunk = chunk.slice(0, chunk.length - (chunk.length % 4));
        let binary;
        try {
            binary = atob(chunk);
        } catch (error) {
            return [];
        }
        const bytes = [];
        for (let at = start - (first / 4) * 3; at < binary.length && bytes.length < length; ++at)
            bytes.push(binary.charCodeAt(at));
        return bytes;
    }

    // The width and height a base64 data URL's picture says it has (PNG, GIF, WebP or JPEG, told
    // by its bytes, as the browser tells them), or null.
    function dataPictureSize(source) {
        const prefix = /^data:image\/[\w.+-]+;base64,/i.exec(source);
        if (!prefix)
            return null;
        const text = source.slice(prefix[0].length);
        const read = (start, length) => base64Bytes(text, start, length);
        const big16 = (b, at) => (b[at] << 8) | b[at + 1];
        const big32 = (b, at) => big16(b, at) * 65536 + big16(b, at + 2);
        const little16 = (b, at) => b[at] | (b[at + 1] << 8);
        const ascii = (b, at, length) => String.fromCharCode(...b.slice(at, at + length));
        const head = read(0, 30);
        if (head.length >= 24 && ascii(head, 1, 3) === "PNG" && ascii(head, 12, 4) === "IHDR")
            return { width: big32(head, 16), height: big32(head, 20) };
        if (head.length >= 10 && ascii(head, 0, 4) === "GIF8")
            return { width: little16(head, 6), height: little16(head, 8) };
        if (head.length >= 30 && ascii(head, 0, 4) === "RIFF" && ascii(head, 8, 4) === "WEBP") {
            const chunk = ascii(head, 12, 4);
            const little24 = (at) => little16(head, at) + head[at + 2] * 65536;
            if (chunk === "VP8X")
                return { width: 1 + little24(24), height: 1 + little24(27) };
            if (chunk === "VP8L") {
                const bits = little24(21) + head[24] * 16777216;
                return { width: 1 + (bits % 16384), height: 1 + (Math.floor(bits / 16384) % 16384) };
            }
            if (chunk === "VP8 ")
                return { width: little16(head, 26) & 0x3FFF, height: little16(head, 28) & 0x3FFF };
            return null;
        }
        if (head.length >= 4 && head[0] === 0xFF && head[1] === 0xD8) {
            // The markers, segment by segment, up to the frame's header.
            let at = 2;
            for (let segments = 0; segments < 10000; ++segments) {
                const marker = read(at, 9 + 4);
                if (marker.length < 4 || marker[0] !== 0xFF)
                    return null;
                const kind = marker[1];
                if (kind === 0xFF || kind === 0x01 || (kind >= 0xD0 && kind <= 0xD7)) {
                    at += kind === 0xFF ? 1 : 2;
                } else if (kind >= 0xC0 && kind <= 0xCF && kind !== 0xC4 && kind !== 0xC8 && kind !== 0xCC) {
                    return marker.length < 13 ? null : { width: big16(marker, 7), height: big16(marker, 5) };
                } else if (kind === 0xDA || kind === 0xD9) {
                    return null;
                } else {
                    at += 2 + big16(marker, 2);
                }
            }
        }
        return null;
    }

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
            // Pictures inside the text load only from data URLs, small enough to decode; the page
            // loads nothing remote, so other pictures become links that the user can open outside.
            const source = token.attrGet("src") || "";
            const alternative = markdown.renderer.renderInlineAsText(token.children, markdown.options, env);
            const title = token.attrGet("title");
            const titled = title === null ? [] : [["title", title]];
            if (/^data:image\//i.test(source)) {
                const size = dataPictureSize(source);
                if (size && size.width * size.height <= largestDataPicture) {
                    const picture = element("img");
                    setAttributes(picture, [["src", source], ["alt", alternative], ...titled]);
                    parent.append(picture);
                } else {
                    const words = alternative
                        || (size ? "This picture is too large to preview." : "This picture could not be read.");
                    const stand = element("span", "image-link", words);
                    setAttributes(stand, titled);
                    parent.append(stand);
                }
            } else {
                const link = element("a", "image-link", alternative || source);
                setAttributes(link, [["href", source], ...titled]);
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

    // What parsing, drawing and laying out Markdown cost, learnt as the page goes: milliseconds
    // per character.
    const cost = { parsing: 0.00005, drawing: 0.0005, layout: 0.0005 };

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

    // --- Blocks of long texts -----------------------------------------------------------------

    // A long text is drawn a piece at a time, and a piece holds exactly top-level blocks of the
    // whole text's parse. The text is parsed for its blocks a window of lines at a time: every
    // top-level block of a window's parse but the last is one of the whole text's, since where a
    // block ends depends only on its own lines and the line after it. The last block, which may
    // go on past the window, is parsed again with the next window; a long code fence there is
    // kept in part, and the parse goes on inside it from its opening line. The blocks' inline
    // content is parsed as they are drawn, with the reference definitions found so far: a block
    // that used a label defined only further on is drawn again once the definition is found.

    // The core rules after the block parse: dropping reference definitions, the inline parse.
    const inlineRules = markdown.core.ruler.getRules("").slice(markdown.core.ruler.__find__("block") + 1);

    // What the parser makes of line ends and NUL before parsing, so that offsets are its own.
    function normalized(text) {
        return /[\r\0]/.test(text) ? text.replace(/\r\n?/g, "\n").replace(/\0/g, "\uFFFD") : text;
    }

    // The top-level blocks of `input`, each with its tokens and the lines it spans, and where
    // each line starts and ends. Reference definitions go into `env`.
    function parseBlocks(input, env) {
        const started = performance.now();
        const tokens = [];
        const state = new markdown.block.State(input, markdown, env, tokens);
        markdown.block.tokenize(state, 0, state.lineMax);
        learnCost("parsing", input.length, performance.now() - started);
        const blocks = [];
        let current = null;
        for (const token of tokens) {
            if (!current) {
                current = { tokens: [], map: token.map };
                blocks.push(current);
            }
            current.tokens.push(token);
            if (token.level === 0 && token.nesting !== 1)
                current = null;
        }
        return { input, blocks, lineStart: state.bMarks, lineEnd: state.eMarks };
    }

    function withContent(token, content) {
        return Object.assign(Object.create(Object.getPrototypeOf(token)), token, { content });
    }

    // The first `count` lines of a code block's content.
    function firstLines(content, count) {
        let end = 0;
        for (let line = 0; line < count; ++line)
            end = content.indexOf("\n", end) + 1;
        return content.slice(0, end);
    }

    // A code block longer than a piece, as blocks of about `length` joined seamlessly.
    function codeParts(block, length) {
        const token = block.tokens[0];
        const content = token.content;
        const parts = [];
        for (let from = 0; from < content.length;) {
            let end = content.indexOf("\n", from + length) + 1;
            if (end <= 0)
                end = content.length;
            parts.push(content.slice(from, end));
            from = end;
        }
        return parts.map((part, index) => ({ tokens: [withContent(token, part)], length: part.length,
            continued: index > 0 || block.continued, cut: index < parts.length - 1 || block.cut }));
    }

    // How much text one step of the parse takes: about 4 ms of it.
    function windowLength() {
        return Math.round(Math.min(Math.max(4 / cost.parsing, 16384), 1 << 20));
    }

    // The text of one message in its element: Markdown, or plain text for the user's own. A short
    // finished text is drawn whole. A longer one is drawn in pieces, each once, as its blocks become
    // known (see above); while it streams, its rest after the known blocks is drawn again as it
    // grows. A text that goes on in a later update (`more`) is drawn as far as its blocks are known.
    class TextView {
        constructor(container, isMarkdown) {
            this.container = container;
            this.isMarkdown = isMarkdown;
            this.text = "";
            // The length of the text as it came, before line ends were made plain, and whether it
            // ends in a "\r".
            this.rawLength = 0;
            this.endsInReturn = false;
            this.streaming = false;
            this.final = false;
            this.reset();
        }

        reset() {
            forgetGroups(this.container);
            this.container.replaceChildren();
            this.whole = false;
            // The text's blocks are known up to `settled`; `opening` is the opening line of the
            // code fence that goes on there.
            this.settled = 0;
            this.opening = null;
            // Reference definitions of the known blocks, by label.
            this.references = Object.create(null);
            // Blocks known and not drawn yet, from `next` on.
            this.blocks = [];
            this.next = 0;
            // Nothing more to learn of the blocks until the text grows.
            this.caughtUp = false;
            this.window = 0;
            // Pieces drawn while a label they use was not defined yet, and those to draw again now
            // that it is.
            this.unresolved = [];
            this.redraws = [];
            this.tail = null;
            this.tailText = null;
            this.tailBlocks = [];
            this.complete = false;
        }

        // `added`, when given, is what the text gained at its end since the last time: only that is
        // read, so that a long text arriving in pieces costs what each piece costs.
        show(text, streaming, more, added) {
            const final = !streaming && !more;
            let source = null;
            let changed = true;
            if (added !== undefined && text.length - added.length === this.rawLength) {
                let addition = added;
                if (this.isMarkdown) {
                    // A line end split between two updates: its "\r" already stands as a line end.
                    if (this.endsInReturn && addition.startsWith("\n"))
                        addition = addition.slice(1);
                    addition = normalized(addition);
                }
                source = this.text + addition;
                changed = addition.length > 0;
            } else {
                source = this.isMarkdown ? normalized(text) : text;
                changed = source !== this.text;
                if (!source.startsWith(this.text.slice(0, this.settled)))
                    this.reset();
            }
            if ((this.final && changed) || (final && source.length <= wholeLimit && !this.whole))
                this.reset();
            const end = added === undefined ? text : added;
            if (end.length)
                this.endsInReturn = end.endsWith("\r");
            this.rawLength = text.length;
            this.text = source;
            this.streaming = streaming;
            this.final = final;
            this.caughtUp = false;
            this.complete = false;
        }

        // The next piece of drawing to do: { run(), characters } (how much Markdown it draws);
        // null when the view shows all there is.
        nextJob() {
            if (this.complete)
                return null;
            const text = this.text;
            if (this.final && text.length <= wholeLimit && !this.whole) {
                this.whole = true;
                return { characters: this.isMarkdown ? text.length : 0, run: () => {
                    const drawn = this.isMarkdown ? drawMarkdown({ text, env: {} }) : document.createTextNode(text);
                    this.container.replaceChildren();
                    this.container.append(this.piece(drawn, false));
                } };
            }
            if (!this.whole) {
                if (this.redraws.length)
                    return this.redrawJob(this.redraws.shift());
                if (this.next < this.blocks.length)
                    return this.pieceJob();
                if (!this.caughtUp)
                    return { characters: 0, run: () => (this.isMarkdown ? this.settle() : this.settleLines()) };
                if (this.streaming && this.text.slice(this.settled) !== this.tailText)
                    return this.restJob();
            }
            if (!this.streaming && this.tail) {
                this.tail.remove();
                this.tail = null;
                this.tailText = null;
            }
            this.complete = true;
            return null;
        }

        // Parses the next window of the text for its blocks.
        settle() {
            const text = this.text;
            const available = this.final ? text.length : text.lastIndexOf("\n") + 1;
            if (!this.window)
                this.window = windowLength();
            let end = text.indexOf("\n", this.settled + this.window) + 1;
            if (end <= 0 || end > available)
                end = available;
            if (end <= this.settled) {
                this.caughtUp = true;
                return;
            }
            const last = this.final && end === text.length;
            const prefix = this.opening === null ? "" : `${this.opening}\n`;
            const env = {};
            const parsed = parseBlocks(prefix + text.slice(this.settled, end), env);
            const offset = (line) => this.settled + Math.max(parsed.lineStart[line] - prefix.length, 0);
            const blocks = parsed.blocks;
            const kept = last ? blocks.length : Math.max(blocks.length - 1, 0);
            const found = [];
            for (let index = 0; index < kept; ++index) {
                const block = blocks[index];
                found.push({ tokens: block.tokens, length: offset(block.map[1]) - offset(block.map[0]),
                    continued: prefix !== "" && block.map[0] === 0, cut: false });
            }
            let settled = kept < blocks.length ? offset(blocks[kept].map[0]) : end;
            let opening = kept < blocks.length && prefix !== "" && blocks[kept].map[0] === 0 ? this.opening : null;
            // Of a long code fence that may go on, all lines but its last two are known.
            const minimum = this.streaming ? Math.max(pieceLength() >> 2, 1024) : pieceLength();
            const rest = blocks[kept];
            if (rest && rest.tokens.length === 1 && rest.tokens[0].type === "fence") {
                const [first, after] = rest.map;
                const lines = after - first - 3;
                if (lines > 0 && offset(after - 2) - offset(first) >= minimum) {
                    const continued = prefix !== "" && first === 0;
                    found.push({ tokens: [withContent(rest.tokens[0], firstLines(rest.tokens[0].content, lines))],
                        length: offset(after - 2) - offset(first), continued, cut: true });
                    opening = continued ? this.opening : parsed.input.slice(parsed.lineStart[first], parsed.lineEnd[first]);
                    settled = offset(after - 2);
                }
            }
            // While a text streams, its blocks become known a few at a time; till then they are
            // drawn with the rest.
            if (!this.final && found.reduce((sum, block) => sum + block.length, 0) < minimum) {
                found.length = 0;
                settled = this.settled;
                opening = this.opening;
            }
            const progress = settled > this.settled || found.length > 0;
            const added = [];
            for (const block of found)
                this.addBlock(block, env, added);
            this.settled = settled;
            this.opening = opening;
            if (end === available)
                this.caughtUp = true;
            this.window = progress ? windowLength() : this.window * 2;
            if (added.length) {
                const resolved = this.unresolved.filter((entry) => added.some((label) => entry.missing.has(label)));
                this.unresolved = this.unresolved.filter((entry) => !resolved.includes(entry));
                this.redraws.push(...resolved);
            }
            if (last)
                this.unresolved = [];
        }

        addBlock(block, env, added) {
            let drawn = false;
            for (const token of block.tokens) {
                if (token.type !== "reference_definition") {
                    drawn = true;
                    continue;
                }
                const label = token.meta.label;
                if (!(label in this.references)) {
                    this.references[label] = env.references[label];
                    added.push(label);
                }
            }
            if (!drawn)
                return;
            const token = block.tokens[0];
            const length = pieceLength();
            if (block.tokens.length === 1 && (token.type === "fence" || token.type === "code_block")
                && token.content.length > length)
                this.blocks.push(...codeParts(block, length));
            else
                this.blocks.push(block);
        }

        // Plain text is cut at lines only, every 16 KB or so.
        settleLines() {
            const text = this.text;
            while (this.settled < text.length) {
                const newline = text.indexOf("\n", this.settled + 16384);
                const end = newline >= 0 ? newline + 1 : this.final ? text.length : -1;
                if (end < 0)
                    break;
                this.blocks.push({ text: text.slice(this.settled, end), length: 0, continued: false, cut: false });
                this.settled = end;
            }
            this.caughtUp = true;
        }

        // The next known blocks, about a piece's worth.
        pieceJob() {
            const length = pieceLength();
            const blocks = [];
            let size = 0;
            while (this.next < this.blocks.length) {
                const block = this.blocks[this.next];
                if (blocks.length && (block.continued || size + block.length > length))
                    break;
                blocks.push(block);
                size += block.length;
                ++this.next;
                if (block.cut || !this.isMarkdown)
                    break;
            }
            if (this.next === this.blocks.length) {
                this.blocks = [];
                this.next = 0;
            }
            return { characters: size, run: () => {
                // The rest drawn before showed these blocks: a new rest follows.
                if (this.tail) {
                    this.tail.remove();
                    this.tail = null;
                    this.tailText = null;
                }
                if (!this.isMarkdown) {
                    this.addPiece(this.piece(document.createTextNode(blocks[0].text), false));
                    return;
                }
                const drawn = this.drawBlocks(blocks);
                const piece = this.piece(drawn.fragment, blocks[0].continued);
                this.addPiece(piece);
                this.keepUnresolved({ piece, blocks, missing: drawn.missing });
            } };
        }

        redrawJob(entry) {
            return { characters: entry.blocks.reduce((sum, block) => sum + block.length, 0), run: () => {
                const drawn = this.drawBlocks(entry.blocks);
                entry.piece.replaceChildren(drawn.fragment);
                this.keepUnresolved({ piece: entry.piece, blocks: entry.blocks, missing: drawn.missing });
            } };
        }

        keepUnresolved(entry) {
            if (entry.missing.size && !(this.final && this.caughtUp))
                this.unresolved.push(entry);
        }

        // Draws blocks whose inline content is still to parse; notes the labels they used that
        // are not defined (yet).
        drawBlocks(blocks) {
            const started = performance.now();
            const missing = new Set();
            const references = new Proxy(this.references, {
                get(target, label) {
                    const found = target[label];
                    if (found === undefined && typeof label === "string")
                        missing.add(label);
                    return found;
                },
            });
            const env = { references };
            const state = new markdown.core.State("", markdown, env);
            for (const block of blocks) {
                for (const token of block.tokens) {
                    if (token.type === "inline")
                        token.children = [];
                    state.tokens.push(token);
                }
            }
            for (const rule of inlineRules)
                rule(state);
            const fragment = document.createDocumentFragment();
            appendTokens(state.tokens, fragment, env);
            learnCost("drawing", blocks.reduce((sum, block) => sum + block.length, 0), performance.now() - started);
            return { fragment, missing };
        }

        // The rest of a streaming text after its known blocks, in the same element until more of
        // them are known.
        restJob() {
            const rest = this.text.slice(this.settled);
            const opening = this.opening;
            this.tailText = rest;
            return { characters: 0, run: () => {
                if (!this.isMarkdown) {
                    this.setTail(this.piece(document.createTextNode(rest), false));
                    return;
                }
                if (!this.tail) {
                    this.setTail(this.piece(document.createDocumentFragment(), opening !== null));
                    this.tailBlocks = [];
                }
                // Definitions in the rest count for the rest only until they are known.
                const env = { references: Object.assign(Object.create(null), this.references) };
                this.tailBlocks = drawStreamingRest(this.tail, this.tailBlocks,
                    opening === null ? rest : `${opening}\n${rest}`, env);
            } };
        }

        setTail(tail) {
            tail.classList.add("tail");
            if (this.tail)
                this.tail.replaceWith(tail);
            else
                this.container.append(tail);
            this.tail = tail;
        }

        // One piece's element; one that goes on with a code block is joined to the one before.
        piece(content, continued) {
            const piece = element("div", "piece");
            piece.append(content);
            const before = this.lastPiece();
            if (!before)
                piece.classList.add("first");
            if (continued && before) {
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

        // `added`: what the row's text gained at its end, when that is all that changed in it.
        setRow(row, added) {
            const before = this.row;
            this.row = row;
            // A reply whose text changed but nothing else is drawn again in place, so that a
            // streaming reply costs only its new text.
            if (before && this.view && !this.needsBuild && row.kind === "message" && before.kind === "message"
                && row.role === before.role
                && JSON.stringify(row.attachments) === JSON.stringify(before.attachments)) {
                this.view.show(row.content || "", row.streaming === true, row.more === true, added);
                this.element.classList.toggle("streaming", row.streaming === true);
            } else {
                this.needsBuild = true;
            }
            dirty.add(this);
            noteDirty(this);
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
                this.view.show(row.content || "", row.streaming === true, row.more === true);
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

    function isIDList(ids) {
        return Array.isArray(ids) && ids.every((id) => typeof id === "string");
    }

    function checkPatch(patch) {
        const valid = patch !== null && typeof patch === "object" && typeof patch.session === "string"
            && Array.isArray(patch.changed) && patch.changed.every(isRow)
            && (patch.order === undefined || isIDList(patch.order))
            && (patch.removed === undefined || isIDList(patch.removed))
            && (patch.inserted === undefined
                || (Array.isArray(patch.inserted) && patch.inserted.every((run) => run !== null
                    && typeof run === "object" && isIDList(run.ids)
                    && (run.before === undefined || typeof run.before === "string"))));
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

    // `before` is how many of the rows shown were there before the patch.
    function applyOrder(order, before) {
        const kept = new Set(order);
        const gone = [...shown].filter(([id]) => !kept.has(id));
        if (gone.length && gone.length === before) {
            // Another chat: its rows go at once, and nothing of them stays observed.
            list.replaceChildren();
            dirtyLists.clear();
            visibility.disconnect();
            nearness.disconnect();
            pictureButtons.clear();
            picturesInView.clear();
        }
        for (const [id, entry] of gone) {
            if (entry.element.isConnected)
                entry.remove();
            dirty.delete(entry);
            shown.delete(id);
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
            tidyChunk(chunk);
        }
        for (const entry of dirty)
            noteDirty(entry);
    }

    // The row's list may hold a row with drawing to do.
    function noteDirty(entry) {
        if (dirty.has(entry) && entry.element.parentNode)
            dirtyLists.add(entry.element.parentNode);
    }

    // An emptied list goes, a list grown past twice its size is split.
    function tidyChunk(chunk) {
        if (!chunk.firstElementChild) {
            chunk.remove();
            return;
        }
        while (chunk.childElementCount > 2 * chunkSize) {
            const split = element("ol", "chunk");
            split.append(...Array.from(chunk.children).slice(chunkSize));
            chunk.after(split);
            if (dirtyLists.has(chunk))
                dirtyLists.add(split);
            chunk = split;
        }
    }

    function removeRows(ids) {
        const chunks = new Set();
        for (const id of ids) {
            const entry = shown.get(id);
            if (!entry)
                continue;
            chunks.add(entry.element.parentNode);
            entry.remove();
            shown.delete(id);
        }
        for (const chunk of chunks)
            tidyChunk(chunk);
    }

    // Each run of rows goes before the row it names, or after the last row.
    function insertRuns(runs) {
        const chunks = new Set();
        for (const run of runs) {
            const anchor = run.before === undefined ? null : shown.get(run.before);
            if (run.before !== undefined && !anchor)
                throw new TypeError("The transcript patch puts rows before a row the page does not have.");
            for (const id of run.ids) {
                const entry = shown.get(id);
                if (!entry)
                    throw new TypeError("The transcript patch places a row the page does not have.");
                if (anchor)
                    insertRow(entry.element, anchor.element);
                else
                    appendRow(entry.element);
                chunks.add(entry.element.parentNode);
                noteDirty(entry);
            }
        }
        for (const chunk of chunks)
            tidyChunk(chunk);
    }

    // The start of a row's text that a patch goes on from.
    function keptText(entry, length) {
        const text = entry && entry.row ? entry.row.content : undefined;
        if (typeof text !== "string" || !Number.isInteger(length) || length < 0 || length > text.length)
            throw new TypeError("The transcript patch goes on with a text the page does not have.");
        // All of it is kept as it is: a copy would cost the whole text.
        return length === text.length ? text : text.slice(0, length);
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
        const placed = new Set();
        for (const run of patch.inserted || []) {
            for (const id of run.ids)
                placed.add(id);
        }
        const before = shown.size;
        for (const row of patch.changed) {
            let entry = shown.get(row.id);
            let added;
            if (row.contentFrom !== undefined) {
                const kept = keptText(entry, row.contentFrom);
                if (kept.length === entry.row.content.length)
                    added = row.content || "";
                row.content = kept + (row.content || "");
            }
            if (!entry) {
                entry = new Entry(row.id);
                shown.set(row.id, entry);
                // With an order or a place, the new row goes straight to it.
                if (!patch.order && !placed.has(row.id))
                    appendRow(entry.element);
            }
            entry.setRow(row, added);
        }
        if (patch.order) {
            applyOrder(patch.order, before);
        } else {
            removeRows(patch.removed || []);
            insertRuns(patch.inserted || []);
        }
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

    // The rows with drawing to do, the last first: a chat opens at its end. Only the lists that may
    // hold some are looked through, and only as far as the frame draws.
    function* dirtyByPriority() {
        for (let pass = 0; pass < 2 && dirty.size; ++pass) {
            let found = false;
            for (let chunk = list.lastElementChild; chunk && dirty.size; chunk = chunk.previousElementSibling) {
                if (!dirtyLists.has(chunk))
                    continue;
                let holds = false;
                for (let row = chunk.lastElementChild; row; row = row.previousElementSibling) {
                    const entry = shown.get(row.dataset.rowId);
                    if (entry && dirty.has(entry)) {
                        holds = found = true;
                        yield entry;
                    }
                }
                if (!holds)
                    dirtyLists.delete(chunk);
            }
            if (found)
                return;
            // Rows noted nowhere are found by their own lists.
            for (const entry of dirty)
                noteDirty(entry);
        }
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
                job.run();
                characters += job.characters || 0;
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
