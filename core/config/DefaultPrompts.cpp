/*
 * Builds the Chinese prompts that have a language model grade or coach spoken Mandarin, each as a
 * system text plus a user text with {{…}} placeholders that stay unfilled here. Prompts that want
 * JSON are joined from instructions, shared output rules and a sample object; the retelling
 * example and the diary polish ask for plain text instead. Fixed prompts are built on first use
 * and then shared by reference, while the speaking prompt is assembled anew for the style asked
 * for. The instructions refer to the user text by its bracketed headings, so the two must be
 * changed together.
 */
#include "config/DefaultPrompts.h"

namespace lark::DefaultPrompts {

namespace {

// Always call this with parentheses: u8 written directly before a quote is the language's UTF-8
// literal prefix, not this function.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Rules every JSON template ends with: one bare object, ASCII double quotes,
// quotations in 「」, and the object's last character named so that a model
// does not trail off into prose.
QString jsonRules(const QString &extra)
{
    // The extra text lands in the middle of a bullet list, so it has to consist of complete "- "
    // lines and end with a line break. Otherwise the bullet after it would run on from its last
    // line.
    return u8("输出要求：\n"
              "- 只输出一个 JSON 对象，不要用 ``` 代码块包裹，JSON 前后不要有任何其他文字。\n"
              "- 键名和字符串一律用英文双引号 \"；字符串里要引用原话时用「」，不要再用双引号。\n")
         + extra
         + u8("- 下面示例里的文字和数字只示意格式，请按实际情况填写。\n"
              "- 整个 JSON 以 } 结尾。\n\n");
}

// The extra rules of the six grading templates: the findings are flat lists
// and the suggestion opens with concrete praise.
QString gradingRules(const char *lists, int itemChars)
{
    // The text begins with the field names and no bullet mark, which grading() puts in front. For
    // "missed_points 和 wrong_points" and 20, the first rule reads that both must be flat string
    // arrays of at most 3 entries, each no longer than 20 characters.
    return u8(lists) + u8(" 必须是扁平的字符串数组，每个最多 3 条，一条只写一个要点、不超过 ")
         + QString::number(itemChars)
         + u8(" 字，不要嵌套对象；没有就写空数组 []。\n"
              "- suggestion 必填，不超过 80 字：先用半句话具体表扬用户真实的表现（点出他真正做到的地方；"
              "实在没有突出之处，就表扬他愿意开口练习），再给建议，语气温暖、鼓励。\n"
              "- 分数都是 0-100 的数字。\n");
}

QString grading(const char *lists, int itemChars)
{
    return jsonRules(u8("- ") + gradingRules(lists, itemChars));
}

// Plain pointers to literals are set up before any code runs, so the templates can be built at any
// time, even during the start-up of other static objects.
const char *const kRetellUser = "【原稿】\n{{original}}\n\n【复述转写】\n{{transcript}}\n\n【本地指标】\n{{metrics}}";

const char *const kSpeakUser = "【素材要点】\n{{work}}\n\n【口述转写】\n{{transcript}}\n\n【本地指标】\n{{metrics}}";

// Shared by the diary prompt and the speaking styles, so a change of fields here changes the
// answer format of both. The findings precede the scores because a model writes from left to
// right: the scores can then build on the faults it has already named.
const char *const kSpeakSample = R"J({
  "highlights": ["真实的亮点"],
  "issues": ["真实的问题"],
  "coverage": 80,
  "structure": 80,
  "expression": 80,
  "suggestion": "先半句具体表扬，再给建议"
})J";

// The two findings fields split by kind: what the original has and the retelling lacks is missed,
// what is wrong or made up is wrong. The speech recogniser's homophones and harmless colloquial
// wording are excluded first, so they are not counted as errors.
PromptTemplate makeRetell()
{
    QString system = u8(
        "你是普通话口语教练。用户先朗读了一段新闻原稿，然后凭记忆用自己的话复述。"
        "请逐条对照【原稿】和【复述转写】，找出要点的异同，再打分。\n\n"
        "规则：\n"
        "1. 【复述转写】来自语音识别，可能有同音字错误；同音字错误不扣分，也不算讲错。\n"
        "2. 意思不变的口语说法不算错误，例如把「元」说成「块」、把「扣除」说成「扣掉」。\n"
        "3. 只有数字、名称、因果与原稿不一致才算错误，而且要具体写出错在哪里。\n"
        "4. 先列出 missed_points（原稿里有、复述没讲到的要点，例如「漏了城乡对比」）和 wrong_points"
        "（讲错的或原稿里没有、凭空编造的内容，例如「把 5.1% 说成 10%」），再打分；没有就写空数组 []。\n\n"
        "评分标准（每项 0-100）：\n"
        "- coverage 覆盖度：几乎所有要点都讲到 90 以上；漏掉一半左右 50 上下；几乎没讲原稿内容 30 以下。\n"
        "- accuracy 准确度：全部正确 90 以上；有一处明显错误 70 以下；多处错误或编造 50 以下。\n"
        "- fluency 流利度（看【本地指标】）：几乎没有填充词、语速正常 85 以上；填充词很多或语速很慢 60 以下。\n"
        "- expression 表达：条理清楚、讲得具体 80 以上；零散、含糊（只有「涨了」「很好」这类笼统的词）50 以下。\n\n");
    system += grading("missed_points 和 wrong_points", 20);
    system += u8("字段（顺序不要变）：\n");
    // The raw string lets the JSON keep its quotes unescaped. Its J delimiter means that a bracket
    // followed by a quote inside the sample would not end the literal.
    system += u8(R"J({
  "missed_points": ["原稿里有、复述没讲到的要点"],
  "wrong_points": ["讲错或编造的内容"],
  "coverage": 80,
  "accuracy": 80,
  "fluency": 80,
  "expression": 80,
  "suggestion": "先半句具体表扬，再给建议"
})J");
    return PromptTemplate(system, u8(kRetellUser));
}

// Here expression grades the structure alone, and the model derives it from three yes-or-no checks
// instead of judging freely. The checks are therefore the first fields of the sample, ahead of the
// score that depends on them.
PromptTemplate makeRetellStructured()
{
    QString system = u8(
        "你是普通话口语教练。用户读完一段新闻原稿后，要按「总—分—总」的结构复述："
        "开头用一两句话总述主旨，中间分点展开要点，最后用一句话收束、呼应开头。"
        "请对照【原稿】和【复述转写】打分。\n\n"
        "规则：\n"
        "1. 【复述转写】来自语音识别，可能有同音字错误；同音字错误不扣分。\n"
        "2. 这个模式里：coverage 看中间部分是否覆盖了原稿的主要要点；accuracy 看内容、数字、名称是否与原稿一致；"
        "fluency 看讲得是否顺畅，有没有卡顿、重复和填充词；expression 专看结构本身。\n"
        "3. 结构上缺的部分也要写进 wrong_points，例如「缺少结尾总结」「开头没有点明主旨」。\n"
        "4. 一上来就讲第一个细节、没有先总述主旨，算缺少开头；讲完最后一点就停、没有收束句，算缺少结尾。\n"
        "5. 先据实填写结构自查 has_opening（有总述主旨的开头）、has_points（中间分点展开了要点）、"
        "has_closing（有呼应开头的收束句），只能填 true 或 false。\n"
        "6. expression 必须按结构自查算：从 95 开始，每有一项 false 扣 30 分，再按条理清晰程度上下浮动不超过 5 分。\n"
        "7. suggestion 里给出一句更好的开头或结尾，供用户直接借用。\n\n"
        "其他评分标准（每项 0-100）：\n"
        "- coverage 覆盖度：要点全部讲到 90 以上；漏掉一半 50 上下。\n"
        "- accuracy 准确度：全部正确 90 以上；有一处明显错误 70 以下。\n"
        "- fluency 流利度（看【本地指标】）：几乎没有填充词 85 以上；填充词很多 60 以下。\n\n");
    system += grading("missed_points 和 wrong_points", 20);
    system += u8("字段（顺序不要变；前三项是结构自查，据实填 true 或 false）：\n");
    // The sample follows the scoring rule: one check is false, so 95 minus 30 gives 65, and the
    // permitted adjustment of 5 reaches the 60 shown. Change the rule, this number and the closing
    // reminder together.
    system += u8(R"J({
  "has_opening": true,
  "has_points": true,
  "has_closing": false,
  "missed_points": ["原稿里有、复述没讲到的要点"],
  "wrong_points": ["讲错、编造的内容或缺少的结构部分"],
  "coverage": 80,
  "accuracy": 80,
  "fluency": 80,
  "expression": 60,
  "suggestion": "先半句具体表扬，再给一句更好的开头或结尾"
})J");
    // Repeats the score table after the sample, so that it is the last thing the model reads in
    // the system text.
    system += u8("\nexpression：三项都 true 填 90；一项 false 填 60；两项以上 false 填 30");
    return PromptTemplate(system, u8(kRetellUser));
}

// The system text itself contains {{limit}}, so placeholders have to be filled there as well as in
// the user text. The length is declared the program's business, which keeps the model from taking
// points off for it.
PromptTemplate makeRetellBrief()
{
    QString system =
        u8("你是普通话口语教练。用户读完一段新闻原稿后，要用一句话总结它，不超过 {{limit}} 个汉字。"
           "请对照【原稿】和【总结转写】打分。\n\n"
           "规则：\n"
           "1. 【总结转写】来自语音识别，可能有同音字错误；同音字错误不扣分。\n"
           "2. 先只读原稿，判断它的核心信息（谁、做了什么、结论是什么），用一句话写进 core。\n"
           "3. 这个模式里：coverage 看是否抓住了核心信息（谁、做了什么、结论），而不是枝节；"
           "accuracy 看有没有讲错或编造；fluency 看这句话是否通顺完整；expression 看是否简洁，没有填充词和空话。\n"
           "4. 字数是否超限由程序另行处理，你不用因字数扣分。\n"
           "5. 据实填写两项自查：has_subject（总结里有具体的主体，如机构、人群或事件，"
           "而不是「大家」「这个」「情况」这类含糊的词）；has_key_fact（带有原稿的关键数字、结论或原因，"
           "而不是「涨了很多」「经济好」这类笼统的话，也不是原稿里没有的说法）。只能填 true 或 false。\n"
           "6. coverage 必须按自查算：两项都是 true 从 90 开始；只有一项 true 为 55；两项都是 false 为 30；"
           "再按信息完整程度上下浮动不超过 5 分。\n"
           "7. suggestion 里最好附上一句不超过 {{limit}} 字的更好的总结。\n\n"
           "其他评分标准（每项 0-100）：\n"
           "- accuracy 准确度：全部与原稿一致 90 以上；有编造或与原稿矛盾的说法 70 以下。\n"
           "- fluency 流利度：通顺完整 85 以上；只是半句话的片段 60 以下。\n"
           "- expression 表达：简洁具体 85 以上；有填充词、啰嗦或空话 70 以下。\n\n");
    system += grading("missed_points 和 wrong_points", 20);
    system += u8("字段（顺序不要变）：\n");
    // The model first writes the core from the original alone, before it judges the summary
    // against it. With one check true and one false, coverage is 55, as the rule demands; a
    // different number here would contradict it.
    system += u8(R"J({
  "core": "只根据原稿写出的一句话核心信息",
  "has_subject": true,
  "has_key_fact": false,
  "missed_points": ["漏掉的核心信息"],
  "wrong_points": ["讲错或编造的内容"],
  "coverage": 55,
  "accuracy": 80,
  "fluency": 80,
  "expression": 80,
  "suggestion": "先半句具体表扬，再给建议和一句更好的总结"
})J");
    system += u8("\ncoverage：两项都 true 填 90；一项 false 填 55；两项都 false 填 30");
    return PromptTemplate(
        system,
        u8("【原稿】\n{{original}}\n\n【总结转写（{{count}} 字）】\n{{transcript}}\n\n【本地指标】\n{{metrics}}"));
}

// The material goes into {{work}}, as in the speaking styles, but under the heading 【工作内容素材】. The
// shared kSpeakUser names it differently, and the rules above would then point to a heading the
// user text lacks.
PromptTemplate makeDiary()
{
    QString system =
        u8("你是中文口语表达教练。用户先把今天的工作内容写成素材，然后对着素材口述了一段日记。"
           "请对照【工作内容素材】和【口述转写】，评价口头表达的质量。\n\n"
           "规则：\n"
           "1. 【口述转写】来自语音识别，可能有同音字错误；同音字错误不扣分。\n"
           "2. 只评价转写里真正出现的话，不要编造用户没说过的内容。\n"
           "3. 填充词的数量以【本地指标】为准，不要自己重新数。\n"
           "4. 先列出真实的 highlights（亮点）和真实的 issues（问题），再打分。\n\n"
           "评分标准（每项 0-100）：\n"
           "- coverage 覆盖度：素材里的工作事项几乎都讲到 85 以上；只讲到一半 50 上下；几乎没提素材 30 以下。\n"
           "- structure 结构：有头有尾、顺序清楚（先做了什么、接着做了什么、结果或明天的计划）80 以上；"
           "想到哪说到哪、没有收尾 50 以下。\n"
           "- expression 表达：流畅、具体 80 以上；填充词非常多（例如每十个字就有一个）或语速很慢 60 以下。\n\n");
    system += grading("highlights 和 issues", 25);
    system += u8("字段（顺序不要变）：\n");
    system += u8(kSpeakSample);
    return PromptTemplate(
        system, u8("【工作内容素材】\n{{work}}\n\n【口述转写】\n{{transcript}}\n\n【本地指标】\n{{metrics}}"));
}

// Whether the speech fits the topic is decided first because it limits coverage: off topic means
// at most 25, however rich the content. On topic, coverage follows the amount of concrete detail.
PromptTemplate makeTopic()
{
    QString system = u8(
        "你是普通话水平测试「命题说话」的辅导老师。用户抽到一个题目，围绕它说了 3 "
        "分钟。请对照【题目】和【口述转写】打分。\n\n"
        "各项含义：coverage 看是否切题、内容充实（有具体的人、事、细节，而不是空话）；"
        "structure 看是否有开头、展开和结尾，顺序清楚；expression 看说得是否流畅自然、词汇丰富，没有口头禅和重复。\n\n"
        "规则：\n"
        "1. 【口述转写】来自语音识别，可能有同音字错误；同音字错误不扣分。\n"
        "2. 先判断 on_topic：说的是不是【题目】本身（例如「我的家乡」就要讲家乡的人、事或风景）；"
        "讲的是新闻、数据等别的内容就填 false。\n"
        "3. 只评价转写里真正说了的内容；说得很短或说到一半就停了，算内容单薄，要写进 issues。\n"
        "4. 先列出 highlights（亮点）和 issues（问题），再打分。\n\n"
        "评分标准（每项 0-100）：\n"
        "- coverage 覆盖度：on_topic 为 false 时填 25 以内；为 true 时按内容充实程度，具体生动 85 以上，空泛 55 "
        "上下。\n"
        "- structure 结构：开头、展开、结尾齐全且顺序清楚 80 以上；从头到尾平铺一段 50 以下。\n"
        "- expression 表达：流畅、词汇丰富 80 以上；口头禅和重复很多 60 以下。\n\n");
    system += grading("highlights 和 issues", 25);
    system += u8("字段（顺序不要变）：\n");
    system += u8(R"J({
  "on_topic": true,
  "highlights": ["真实的亮点"],
  "issues": ["真实的问题"],
  "coverage": 80,
  "structure": 80,
  "expression": 80,
  "suggestion": "先半句具体表扬，再给建议"
})J");
    return PromptTemplate(system,
                          u8("【题目】\n{{topic}}\n\n【口述转写】\n{{transcript}}\n\n【本地指标】\n{{metrics}}"));
}

// The segments are meant to be the original cut into pieces: joined in order, their texts must
// give it back word for word. Keywords must in turn be copied from their own segment, numbers
// included, so that both can be located in the original by plain text search.
PromptTemplate makeRetellGuide()
{
    QString system = u8(
        "你是中文阅读与复述教练。请帮助学习者读懂【原稿】，并学会把它复述出来。\n\n"
        "任务：\n"
        "1. outline：用一句话概括原稿的思路，例如「起因 → 经过 → 结果」「现象 → 原因 → 对策」。\n"
        "2. segments：按意思把原稿切成 2–4 段，每段是 1–3 个完整的句子，段与段不重叠，按顺序连起来就是全文。"
        "text 必须逐字复制原稿、按原顺序、合起来恰好是全文，不要改写、删减或增加任何字。每段还要写：\n"
        "   - role：这一段在全文里的作用，只写 2–4 个字，例如 背景 / 起因 / 转折 / 数据 / 对比 / 原因 / 结论 / 建议；\n"
        "   - "
        "note：一两句话帮助理解和记忆：这段讲了什么，和上一段是什么关系（因果、转折、递进、并列等），复述时要抓住什么；"
        "\n"
        "   - keywords：2–4 个值得记住的词（人名、机构、数字、关键动作），必须从这段 text 里原样复制连续的几个字；"
        "数字照原稿的写法抄，例如原稿写「三万一千四百元」就照抄，不要改成阿拉伯数字。\n\n");
    // Uses jsonRules() directly because grading() would demand flat string arrays, a suggestion
    // and scores, none of which fit this nested answer without grades.
    system += jsonRules(u8("- segments 是对象数组，keywords 是字符串数组，不要再嵌套别的结构。\n"));
    system += u8("字段：\n");
    system += u8(R"J({
  "outline": "起因 → 经过 → 结果",
  "segments": [
    {
      "text": "逐字复制的第一段原文",
      "role": "背景",
      "note": "这段讲了什么，和上一段的关系，复述时抓住什么",
      "keywords": ["原文里的词", "原文里的数字"]
    }
  ]
})J");
    return PromptTemplate(system, u8("【原稿】\n{{original}}"));
}

// The answer is the example text itself, so the JSON rules are left out. The structure and its
// hint arrive through the user text, which lets one template serve different structures; the
// one-sentence summary needs a rule of its own because it has no parts to put in paragraphs.
PromptTemplate makeRetellExample()
{
    const QString system =
        u8("你是中文口语复述教练。请按【表达结构】里指定的结构，把【原稿】口头复述一遍，写成学习者可以模仿的示例。\n\n"
           "要求：\n"
           "1. 这不是改写原稿，而是复述：挑出要点，按结构安排，每个部分一两句话，让人一眼就看出结构。\n"
           "2. 口语化，用自己的话讲，像讲给朋友听，不要照搬原稿的句子；总长度不超过原稿的 70%。\n"
           "3. 每个部分单独成段（换行）。\n"
           "4. 部分之间的衔接只用结构说明里给出的说法，不要用别的结构的说法。\n"
           "5. 不要写结构的名称，也不要写「开头」「中间」「结尾」「总述」「分述」之类的标签。\n"
           "6. 如果结构是极简总结：只写一句完整的话，字数按结构说明的要求、接近上限，不要写成短语；"
           "写完再读一遍，超了就删、太短就补上关键事实；绝不写第二句。\n"
           "7. 忠于原稿，数字和名称要准确，不要编造。\n\n"
           "只输出示例正文，不要标题、不要解释、不要 Markdown 符号。");
    return PromptTemplate(system, u8("【表达结构】{{structure}}\n{{structure_hint}}\n\n【原稿】\n{{original}}"));
}

// The written material serves as the reference for names and technical terms the recogniser may
// have misheard. The ban on added facts keeps that reference from becoming a source of new
// content.
PromptTemplate makePolish()
{
    const QString system = u8("你是中文文字编辑。下面是用户口述日记的语音识别全文，请把它润色成一篇书面日记：\n"
                              "1. 改正明显的同音字和识别错误，人名、项目名等专有名词参考【工作内容素材】；\n"
                              "2. 删掉口头禅、重复和没有意义的语气词，加上标点，合理分段；\n"
                              "3. 把不通顺的句子理顺，读起来像书面日记，同时保留第一人称和说话人的语气；\n"
                              "4. 不添加事实，不遗漏关键信息，保持原来的顺序。\n\n"
                              "只输出润色后的正文，不要任何解释或前后缀。");
    return PromptTemplate(system, u8("【工作内容素材】\n{{work}}\n\n【口述转写】\n{{transcript}}"));
}

// Filler words are counted before the model is asked, and the result comes in through {{lexicon}}.
// The prompt tells the model to quote those counts, so that its comments agree with the figures
// computed locally.
PromptTemplate makeReport()
{
    QString system =
        u8("你是一位严格但关心学员的中文口语表达教练。请从 6 个维度深入分析一段口述转写。\n\n"
           "规则：\n"
           "1. 【口述转写】来自语音识别，可能有同音字错误；同音字错误不扣分。\n"
           "2. "
           "填充词、犹豫词和笼统词已经由本地词库统计好了，见【词库分析】：直接引用，不要重新数，也不要编造词库里没有的"
           "词。\n"
           "3. 只评价转写里真正说了的内容；引用原话必须逐字照抄转写，放在「」里。\n"
           "4. 每条 comment 一两句话，不超过 60 字，直接、具体，但要鼓励：先说好的地方，再说问题。\n\n"
           "各维度：\n"
           "- logic 逻辑：开头、主线和结论是否清楚，有没有前后矛盾或跑题。有结论、主线清楚 80 以上；绕来绕去没有结论 "
           "60 以下。\n"
           "- directness 直接性：有没有表明立场、给出结论，「可能 / 我觉得 / 好像 / 大概」这类软化词用了多少。"
           "直截了当 80 以上；通篇含糊其辞 50 以下。\n"
           "- filler 填充词（不打分）：引用【词库分析】里的填充词，说出它们出现的规律（思考时、转折时还是没把握时），"
           "并给一个用得上的替代办法，例如短暂停顿。\n"
           "- density 信息密度（不打分）：有用信息占多少，有没有重复、绕圈子或空话。\n"
           "- vocabulary 词汇：用词是否准确，给笼统词换上贴合语境的更准确的说法。准确 80 以上；笼统 55 以下。\n"
           "- highlights 亮点：照原样引用说得好的句子，并说明好在哪里；没有就写空数组 []，不要硬凑。\n"
           "- focus 重点：下次练习最该练的一件事，以及怎么练，一两句话。\n\n");
    // Highlights are objects with a quote and a comment here, which the flat-array rule of
    // grading() would forbid.
    system += jsonRules(u8("- highlights 是对象数组，每个对象有 quote 和 comment；focus 是一个字符串。\n"));
    system += u8("字段（顺序不要变）：\n");
    system += u8(R"J({
  "logic": {"score": 80, "comment": "先说好的地方，再说问题"},
  "directness": {"score": 80, "comment": "先说好的地方，再说问题"},
  "filler": {"comment": "引用词库里的填充词，说规律，给替代办法"},
  "density": {"comment": "有用信息的比例，重复或空话"},
  "vocabulary": {"score": 80, "comment": "笼统词和更准确的说法"},
  "highlights": [{"quote": "逐字照抄的好句子", "comment": "好在哪里"}],
  "focus": "下次最该练的一件事和练法"
})J");
    // Two of the five commented dimensions carry no score. Saying so once more after the sample
    // discourages the model from inventing scores for them or dropping the other three.
    system +=
        u8("\nfiller 和 density 没有 score；logic、directness、vocabulary 的 score 必须是 0-100 的数字，不能省略。");
    // The heading of the material is itself a placeholder, so the same template can take different
    // kinds of source text.
    return PromptTemplate(system, u8("【{{label}}】\n{{material}}\n\n【口述转写】\n{{transcript}}\n\n【本地指标】\n{{"
                                     "metrics}}\n\n【词库分析】\n{{lexicon}}"));
}

// Combines a critique with teaching material. The two checks belong to the core score but stand at
// the top level of the answer, before the core object, so they are settled before that score is
// written: both true means about 90, one 55, none 30.
PromptTemplate makeReportBrief()
{
    QString system =
        u8("你是一位擅长提炼信息的中文表达教练。用户读了一段原稿，然后用不超过 {{limit}} 个汉字把它总结成一句话。"
           "请点评这句总结，并教用户怎样做总结。\n\n"
           "规则：\n"
           "1. 【用户的总结】来自语音识别，可能有同音字错误；同音字错误不扣分。\n"
           "2. 填充词以【词库分析】为准，不要重新数。\n"
           "3. 先只看原稿写出 original_core（谁、做了什么、结果或结论），后面的点评和教学都围绕它展开。\n"
           "4. 点评引用用户的原话，放在「」里；每条 comment 一句话，不超过 30 字，语气鼓励：先表扬，再说不足。\n\n"
           "四个维度，每个先写 comment，再给 0-100 的 score：\n"
           "- core 核心：先据实填写自查 has_subject（总结里有具体的主体，如机构、人群或事件，"
           "而不是「大家」「这个」「情况」这类含糊的词）和 has_key_fact（带有原稿的关键数字、结论或原因，"
           "而不是「涨了很多」「经济好」这类笼统的话，也不是原稿里没有的说法），只能填 true 或 false。"
           "两项都 true 约 90；一项 true 55；两项都 false 30。\n"
           "- accuracy 准确：与原稿一致 90 以上；有错误、夸大或原稿里没有依据的说法 60 以下。\n"
           "- concise 简洁：不啰嗦、没有填充词 85 以上；啰嗦或有空话 70 以下。\n"
           "- wording 用词：句子完整、动词有力、用词具体 85 以上；句子残缺或用词含糊 60 以下。\n\n"
           "教学（都要针对这段原稿）：\n"
           "- thinking：3 步思路，每步不超过 25 字，例如先找什么、再删什么。\n"
           "- methods：2 个方法，每个都要有 name、how、example，三项缺一不可；name "
           "例如「主谓宾骨架法」「结果优先法」「数字锚点法」「删减法」。\n"
           "- samples：2 条从不同角度写的参考总结，每条不超过 {{limit}} 个汉字（标点不算），每条有 text 和 angle，"
           "angle 例如「事件优先」「结果优先」。\n"
           "- revision：在用户原句的基础上改好的句子，不超过 {{limit}} 字，并用 why 说明改了什么、为什么；"
           "总结已经很好时只做轻微修改。\n"
           "- focus：下次最该注意的一件事，用一句鼓励的话，例如「再试试……」。\n\n");
    // The counts of 3 thoughts, 2 methods and 2 samples appear in the teaching rules, here and in
    // the sample object; they have to stay equal, or the model gets conflicting orders.
    system += jsonRules(u8("- 所有数组都是扁平的字符串或对象列表，不要数组套数组；thinking 是 3 个字符串，"
                           "methods 和 samples 各是 2 个对象。\n"
                           "- 分数都是 0-100 的数字。\n"));
    system += u8("字段（顺序不要变）：\n");
    system += u8(R"J({
  "original_core": "只根据原稿写出的核心：谁、做了什么、结果或结论",
  "has_subject": true,
  "has_key_fact": true,
  "core": {"score": 90, "comment": "先表扬，再说不足"},
  "accuracy": {"score": 90, "comment": "先表扬，再说不足"},
  "concise": {"score": 85, "comment": "先表扬，再说不足"},
  "wording": {"score": 85, "comment": "先表扬，再说不足"},
  "thinking": ["第一步先找什么", "第二步删掉什么", "第三步怎样组句"],
  "methods": [
    {"name": "方法名", "how": "怎么做", "example": "用这段原稿举例"},
    {"name": "方法名", "how": "怎么做", "example": "用这段原稿举例"}
  ],
  "samples": [
    {"text": "不超过 {{limit}} 字的参考总结", "angle": "事件优先"},
    {"text": "不超过 {{limit}} 字的参考总结", "angle": "结果优先"}
  ],
  "revision": {"text": "改好的句子，不超过 {{limit}} 字", "why": "改了什么、为什么"},
  "focus": "再试试……"
})J");
    return PromptTemplate(system,
                          u8("【原稿】\n{{original}}\n\n【用户的总结（{{count}} "
                             "字）】\n{{transcript}}\n\n【本地指标】\n{{metrics}}\n\n【词库分析】\n{{lexicon}}"));
}

// The variable pieces of a speaking prompt. speak() supplies the punctuation between them, so the
// pieces themselves carry no closing mark; one added here would be doubled.
struct StyleParts {
    const char *occasion;
    const char *coverage;
    const char *structure;
    const char *expression;
};

// Gives the wording for one speaking style: the occasion and what high and low marks mean for each
// of the three scores. The final return is reached only when no case matches, so a new style needs
// its own case to get criteria.
StyleParts styleParts(SpeakStyle style)
{
    switch (style) {
    case SpeakStyle::introNormal:
        return {"日常场合的「自我介绍」，约 1 分钟",
                "素材里的要点（姓名、背景、工作、爱好、特点）基本都讲到 85 以上；只讲到一半 50 上下",
                "先说是谁、再说做什么、最后留下一个记忆点，有头有尾 80 以上；只是流水账罗列 50 以下",
                "亲切自然、简洁、有个人特点 80 以上；口头禅多、啰嗦、念稿感强 60 以下"};
    case SpeakStyle::introInterview:
        return {
            "求职「面试自我介绍」，约 3 分钟",
            "岗位匹配的背景、2-3 个带数字的成果、优势与动机基本都讲到 85 以上；只有空泛的优点、没有具体经历 50 以下",
            "开头点明身份与岗位、中间用成果证明匹配度、结尾落到动机，条理清楚 80 以上；平铺直叙、重点不突出 50 以下",
            "自信、专业、用词具体、有数据 80 以上；填充词多、犹豫词多、语速很慢 60 以下"};
    case SpeakStyle::reportWork:
        return {"向上级或团队做的「工作汇报」，约 5 分钟",
                "素材里的目标、进度、问题与风险、下一步、需要的支持基本都讲到 85 以上；只讲做了什么、没有问题和计划 50 "
                "以下",
                "结论先行、进度—问题—计划层次清楚 80 以上；想到哪说到哪、没有结论 50 以下",
                "简洁、有数据、不绕弯 80 以上；填充词多、笼统词多（如「大概」「差不多」）60 以下"};
    case SpeakStyle::reportReview:
        return {"年度或阶段「述职」，约 8 分钟",
                "职责、业绩（带数据）、关键项目与个人贡献、不足与反思、下阶段规划基本都讲到 85 "
                "以上；只罗列工作、没有业绩和反思 50 以下",
                "有总有分：职责—业绩—不足—规划，主线清楚、详略得当 80 以上；流水账、没有重点 50 以下",
                "沉稳、有说服力、用数据和事实说话 80 以上；夸大空话多、填充词多 60 以下"};
    }
    return {"", "", "", ""};
}

// The fixed middle of every style template, from the end of the occasion to
// the coverage label.
const char *const kSpeakRules =
    "。用户先写下要点作为素材，再照着素材口述。请对照【素材要点】和【口述转写】，评价口头表达的质量。\n\n"
    "规则：\n"
    "1. 【口述转写】来自语音识别，可能有同音字错误；同音字错误不扣分。\n"
    "2. 只评价转写里真正说了的内容，不要编造；填充词的数量以【本地指标】为准。\n"
    "3. 按【本地指标】的时长明显偏短的，算内容单薄，要写进 issues。\n"
    "4. 先列出 highlights（亮点）和 issues（问题），再打分。\n\n"
    "评分标准（每项 0-100）：\n"
    "- coverage 覆盖度：";

} // namespace

// Built on the first call, which the language makes safe even when several threads arrive at once.
// Later calls return the same object, so the reference can be kept while the program runs. The
// other accessors that return a reference work the same way.
const PromptTemplate &retell()
{
    static const PromptTemplate t = makeRetell();
    return t;
}

const PromptTemplate &retellStructured()
{
    static const PromptTemplate t = makeRetellStructured();
    return t;
}

const PromptTemplate &retellBrief()
{
    static const PromptTemplate t = makeRetellBrief();
    return t;
}

const PromptTemplate &diary()
{
    static const PromptTemplate t = makeDiary();
    return t;
}

const PromptTemplate &topic()
{
    static const PromptTemplate t = makeTopic();
    return t;
}

// Returns by value because the text depends on the style; each call assembles it again. The pieces
// must be joined in this order: kSpeakRules begins with the full stop that ends the occasion and
// stops right after the coverage label, where the coverage criteria continue the line.
PromptTemplate speak(SpeakStyle style)
{
    const StyleParts parts = styleParts(style);
    QString system = u8("你是中文口语表达教练。用户要练习");
    system += u8(parts.occasion);
    system += u8(kSpeakRules);
    system += u8(parts.coverage);
    system += u8("；\n- structure 结构：");
    system += u8(parts.structure);
    system += u8("；\n- expression 表达：");
    system += u8(parts.expression);
    // The blank line closes the scoring list, so the output rules that follow start as a section
    // of their own.
    system += u8("。\n\n");
    system += grading("highlights 和 issues", 25);
    system += u8("字段（顺序不要变）：\n");
    system += u8(kSpeakSample);
    return PromptTemplate(system, u8(kSpeakUser));
}

const PromptTemplate &retellGuide()
{
    static const PromptTemplate t = makeRetellGuide();
    return t;
}

const PromptTemplate &retellExample()
{
    static const PromptTemplate t = makeRetellExample();
    return t;
}

const PromptTemplate &polish()
{
    static const PromptTemplate t = makePolish();
    return t;
}

const PromptTemplate &report()
{
    static const PromptTemplate t = makeReport();
    return t;
}

const PromptTemplate &reportBrief()
{
    static const PromptTemplate t = makeReportBrief();
    return t;
}

} // namespace lark::DefaultPrompts
