// Types of the background generator, for the tests that import it.
export interface TemplateTexts {
  title: string;
  subtitle: string;
  numberCaption: string;
}
export declare const TEMPLATE_TEXTS: Record<string, TemplateTexts>;
export declare function readDrawing(): string;
export declare function templateSvg(drawing: string, texts: TemplateTexts): string;
export default function generateTemplates(options: { outDir: string }): Promise<void>;
